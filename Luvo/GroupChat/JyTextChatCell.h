// Text rows: the markup in a rich-text label inside a bubble, the own one on the right with its
// send state, another member's on the left under the name. A long press offers copying the text
// (emoticons in their network form); a double tap goes to the delegate.
#pragma once

#include "Luvo/GroupChat/JyChatCell.h"

#include "platform/uikit/edit_menu.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/rich_text_label.h"

class JyTextChatCell : public JyChatCell, public EditMenuResponder {
    Q_OBJECT
public:
    JyTextChatCell(const QString& identifier, bool mine);
    ~JyTextChatCell() override;

    void cellDidLoad() override;
    void setInfoAndDefaultIcons(const JyChatRecordPtr& record, const std::vector<ImagePtr>& icons) override;

    bool canBecomeFirstResponder() const { return true; }
    bool canPerformAction(const QString& action) const override { return action == QLatin1String("copy"); }
    void performAction(const QString& action) override;
    void copy();

    JyTouchArea* bubbleArea() const { return bubbleArea_; }
    ImageView* bubbleImage() const { return bubbleImage_; }
    RichTextLabel* textLabel() const { return label_; }

protected:
    void longPressed();
    void doubleTapped();
    QString bubbleName(bool highlighted) const;

    const bool mine_;
    JyTouchArea* bubbleArea_ = nullptr;
    ImageView* bubbleImage_ = nullptr;
    RichTextLabel* label_ = nullptr;
    Label* nameLabel_ = nullptr;
    ImageView* indicator_ = nullptr;
    Button* retry_ = nullptr;
    JyCurrentUserLook me_;
};

class JyMyTextChatCell : public JyTextChatCell {
    Q_OBJECT
public:
    explicit JyMyTextChatCell(const QString& identifier) : JyTextChatCell(identifier, true) {}
    void willDisplay() override;
    void didEndDisplay() override;
    ImageView* sendingIndicator() const { return indicator_; }
    Button* retryButton() const { return retry_; }

protected:
    int portraitUserId() const override { return me_.userId; }
};

class JySomeoneTextChatCell : public JyTextChatCell {
    Q_OBJECT
public:
    explicit JySomeoneTextChatCell(const QString& identifier) : JyTextChatCell(identifier, false) {}
    Label* nameLabel() const { return nameLabel_; }
};
