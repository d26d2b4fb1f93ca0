// The time row on top of each section: the section's first time in a grey pill.
#pragma once

#include "Luvo/GroupChat/JyChatCell.h"

#include "platform/uikit/label.h"

class JyTimeChatCell : public JyChatCell {
    Q_OBJECT
public:
    static constexpr qreal kPillHeight = 18;
    using JyChatCell::JyChatCell;
    void cellDidLoad() override;
    void setTime(const QString& time);
    Label* timeLabel() const { return label_; }
    void willDisplay() override {}
    void didEndDisplay() override {}

private:
    Label* label_ = nullptr;
};

// A system notice (joined, quit, removed, dismissed), centred in a grey pill.
class JySystemChatCell : public JyChatCell {
    Q_OBJECT
public:
    using JyChatCell::JyChatCell;
    void cellDidLoad() override;
    void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) override;
    Label* noticeLabel() const { return label_; }

private:
    Label* label_ = nullptr;
};
