// Emoticon-pack GIF rows, without a bubble: the own one on the right with its send state, another
// member's on the left under the name. The GIF comes from the pack's folder on the device or
// from a media host; any other location shows nothing.
#pragma once

#include "Luvo/GroupChat/JyChatCell.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class JyGifChatCell : public JyChatCell {
    Q_OBJECT
public:
    static constexpr qreal kGifSide = 100;
    // A pack GIF is small; nothing larger is read.
    static constexpr qint64 kMaxGifBytes = 2 * 1024 * 1024;

    JyGifChatCell(const QString& identifier, bool mine);
    void cellDidLoad() override;
    void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) override;
    // The GIF plays while the row is on screen and waits on its frame while it is not.
    void willDisplay() override;
    void didEndDisplay() override;

    // Shows the GIF at `location`: a file inside the packs folder, or an address of a media host,
    // decoded on the global queue within the sticker limits of the picture loader. False when the
    // location is neither; a GIF past the limits is not shown.
    static bool showGif(ImageView* view, const QString& location);

    ImageView* gifView() const { return gif_; }

protected:
    const bool mine_;
    ImageView* gif_ = nullptr;
    Label* nameLabel_ = nullptr;
    Button* retry_ = nullptr;
    ImageView* indicator_ = nullptr;
    QRectF indicatorStart_;
    JyCurrentUserLook me_;
};

class JyMyGifChatCell : public JyGifChatCell {
    Q_OBJECT
public:
    explicit JyMyGifChatCell(const QString& identifier) : JyGifChatCell(identifier, true) {}
    void willDisplay() override;
    void didEndDisplay() override;
    Button* retryButton() const { return retry_; }
    ImageView* sendingIndicator() const { return indicator_; }

protected:
    int portraitUserId() const override { return me_.userId; }
};

class JySomeoneGifChatCell : public JyGifChatCell {
    Q_OBJECT
public:
    explicit JySomeoneGifChatCell(const QString& identifier) : JyGifChatCell(identifier, false) {}
    Label* nameLabel() const { return nameLabel_; }
};
