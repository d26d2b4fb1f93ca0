// The room's bottom bar as one room feature: the chat line (the recipient and its list, the private
// toggle, the text field with its cap, the emoticon panel, speech input, the send button) and the
// gift buttons, the bar's slide in and out, and its rise with the keyboard or the emoticon panel.
// A sent line leaves on the room's channel as a chat frame. It shows the room's short lists (the
// chat target's, and the gift count and target lists the room asks for) in one popover. The gift
// panel, the chat tabs, the speech input and a list's chosen row go out as the context's events;
// another feature's button in its row comes the same way. Main thread only.
#pragma once

#include "Luvo/RoomFeature/RoomFeature.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>

class RoomBottomBar : public RoomFeature {
    Q_OBJECT
public:
    // The chat field keeps at most this many UTF-16 units.
    static constexpr int kChatMaxLength = 100;
    // The lists the bar shows: the chat target (its own), the gift count and gift target (the room's).
    static constexpr int kListChatTarget = 0;
    static constexpr int kListGiftCount = 2;
    static constexpr int kListGiftTarget = 3;

    explicit RoomBottomBar(QObject* parent = nullptr);
    ~RoomBottomBar() override;

    // The first kChatMaxLength units of `text`, one less when the cut would split a surrogate pair.
    static QString capChatText(const QString& text);
    // A typed line as it goes out: bad words filtered, emoticon codes in their network form. The
    // frame writer escapes it for JSON.
    static QString chatContentForSending(const QString& text);

    // The controls.
    Label* recipientLabel() const { return recipientLabel_; }
    TextField* chatTextField() const { return chatTextField_; }
    Button* sendToBtn() const { return sendToBtn_; }
    Button* privateBtn() const { return privateBtn_; }
    Button* emoBtn() const { return emoBtn_; }
    Button* speechBtn() const { return speechBtn_; }
    Button* btnSendText() const { return btnSendText_; }
    Button* giftBtn() const { return giftButton_; }
    // The HD-mode room's second gift button (at the bar's start); null elsewhere.
    Button* giftBtn2() const { return giftButton2_; }
    QWidget* emotionPannel() const { return emotionPannel_; }

    // The buttons' taps.
    void onSendToBtnClicked();
    void onPrivateBtnClicked();
    void onGiftBtnClicked();
    void onEmotionBtnClicked();
    void onBtnSendText();
    void onEmotionSelected(const QString& code);
    void onSpeechBtnClicked();
    // The recognizer's results join the field's text.
    void addSpeechResults(const QVariantList& results);
    void setInputEnabled(bool enabled);

    // The bar slides in or out over 0.25 s.
    void showHideBottomPanel(bool show);
    // Closes the keyboard, the emoticon panel and the gift panel; true when one was open.
    bool hidePopupViews();
    void showHideEmotionPanel(bool show);
    void moveBottomViewbyHeight(qreal height, double seconds);
    // The bar rises and falls with the keyboard only while its room shows: a keyboard of a screen
    // over the room (a post's comment) is no business of the room's bar. On from the start.
    void observeKeyboard(bool observe);
    void keyboardWillShow(const QVariantMap& info);
    void keyboardWillHide(const QVariantMap& info);
    // The gift button on, with the gift panel.
    void openGiftPanel();

    // The chat target: the recipient is selected (added to the list first when new).
    void addUserToMsgList(int userId, const QString& name);
    void setRecipientName(const QString& name);
    void setChatPlaceholder(const QString& text);

    // The popover of short lists; a chosen row of another list than the chat target's goes to the
    // host.
    void showPopoverForView(QWidget* anchor, const QStringList& items, qreal width, int listType);
    void didSelectItemAt(int row);
    QWidget* curPopover() const { return curPopover_; }
    int popType() const { return popType_; }

    // The role's pictures of the chat target and send buttons, then the row's layout.
    void applyRoleLook();
    // Right to left from the bar's edge: gift, send, the host's row button, speech, emoticons; left
    // to right: the chat target (as wide as its name needs, within what leaves the field its
    // least), the private toggle, an HD room's second gift button; the field takes what is left.
    void layoutBottomPanel();
    // A room in HD mode: a second gift button at the start, a bar `height` high at the bottom.
    void useHDMode(qreal height);

protected:
    void didAttach() override;

private:
    // The chat target's button and label for its name, the button at most `most` wide.
    void layoutRecipient(qreal most);
    class FieldBridge; // the chat field's and the popover list's delegate
    QWidget* bar() const;
    QWidget* room() const;

    // Another feature's button in the bar's row.
    QPointer<QWidget> rowButton_;
    std::shared_ptr<FieldBridge> bridge_;
    QPointer<Label> recipientLabel_;
    QPointer<TextField> chatTextField_;
    QPointer<Button> giftButton_;
    QPointer<Button> giftButton2_;
    QPointer<Button> sendToBtn_;
    QPointer<Button> privateBtn_;
    QPointer<Button> emoBtn_;
    QPointer<Button> speechBtn_;
    QPointer<Button> btnSendText_;
    QPointer<QWidget> emotionPannel_;
    QPointer<QWidget> curPopover_;
    int popType_ = 0;
};
