// Voice rows: a bubble as wide as the voice is long with its duration and a wave that moves while
// it plays, a spinner while it is fetched; the own one on the right with its send state, another
// member's on the left under the name with a mark until it has been played.
#pragma once

#include "Luvo/GroupChat/JyChatCell.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

class JyVoiceChatCell : public JyChatCell {
    Q_OBJECT
public:
    JyVoiceChatCell(const QString& identifier, bool mine);
    void cellDidLoad() override;
    void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) override;

    // " 1'15\"" for 75 s, "59\"" for 59.9 s.
    static QString durationText(double duration);

    Button* bubbleButton() const { return bubble_; }
    Label* durationLabel() const { return duration_; }
    ImageView* waveView() const { return wave_; }
    ActivityIndicatorView* spinner() const { return spinner_; }

protected:
    // The views of the play state.
    void showPlayState(int voiceStatus);

    const bool mine_;
    View* area_ = nullptr;
    Button* bubble_ = nullptr;
    Label* duration_ = nullptr;
    ImageView* wave_ = nullptr;
    ActivityIndicatorView* spinner_ = nullptr;
    JyCurrentUserLook me_;
};

class JyMyVoiceChatCell : public JyVoiceChatCell {
    Q_OBJECT
public:
    explicit JyMyVoiceChatCell(const QString& identifier) : JyVoiceChatCell(identifier, true) {}
    void cellDidLoad() override;
    void willDisplay() override;
    void didEndDisplay() override;
    Button* retryButton() const { return retry_; }
    ImageView* sendingIndicator() const { return indicator_; }

protected:
    int portraitUserId() const override { return me_.userId; }

private:
    Button* retry_ = nullptr;
    ImageView* indicator_ = nullptr;
};

class JySomeoneVoiceChatCell : public JyVoiceChatCell {
    Q_OBJECT
public:
    explicit JySomeoneVoiceChatCell(const QString& identifier) : JyVoiceChatCell(identifier, false) {}
    void cellDidLoad() override;
    void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) override;
    void willDisplay() override;
    void didEndDisplay() override;
    Label* nameLabel() const { return nameLabel_; }
    View* unreadMark() const { return unread_; }

private:
    Label* nameLabel_ = nullptr;
    View* unread_ = nullptr;
};
