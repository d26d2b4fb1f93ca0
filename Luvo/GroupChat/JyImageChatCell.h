// Picture rows: the thumbnail in a bubble-shaped mask, the own one on the right with its upload
// percentage and send state, another member's on the left under the name. A tap opens the
// picture (through the delegate); on a failed own picture it resends instead.
#pragma once

#include "Luvo/GroupChat/JyChatCell.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

class JyImageChatCell : public JyChatCell {
    Q_OBJECT
public:
    // The table's completion: the loaded thumbnail and the view showing it.
    using Completed = std::function<void(const ImagePtr& image, QWidget* view)>;

    JyImageChatCell(const QString& identifier, bool mine);
    void cellDidLoad() override;
    void setInfoAndCompletedAndDefaultIcons(const JyChatRecordPtr& record, Completed completed,
                                            const std::vector<ImagePtr>& icons);
    void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) override;

    Button* pictureButton() const { return picture_; }
    ImageView* pictureMask() const { return mask_; }

protected:
    void pictureTapped();

    const bool mine_;
    Button* picture_ = nullptr;
    ImageView* mask_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* percent_ = nullptr;
    Button* retry_ = nullptr;
    ImageView* indicator_ = nullptr;
    QRectF indicatorStart_;
    JyCurrentUserLook me_;
};

class JyMyImageChatCell : public JyImageChatCell {
    Q_OBJECT
public:
    explicit JyMyImageChatCell(const QString& identifier) : JyImageChatCell(identifier, true) {}
    void willDisplay() override;
    void didEndDisplay() override;
    Label* percentLabel() const { return percent_; }
    Button* retryButton() const { return retry_; }
    ImageView* sendingIndicator() const { return indicator_; }

protected:
    int portraitUserId() const override { return me_.userId; }
};

class JySomeoneImageChatCell : public JyImageChatCell {
    Q_OBJECT
public:
    explicit JySomeoneImageChatCell(const QString& identifier) : JyImageChatCell(identifier, false) {}
    Label* nameLabel() const { return nameLabel_; }
};
