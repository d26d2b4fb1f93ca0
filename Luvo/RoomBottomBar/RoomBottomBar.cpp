// The bottom bar: its controls, the chat line as it leaves, speech input, the buttons, recipients and
// the popover of short lists, and the HD mode. Slides, panels and the row: RoomBottomBarPanels.cpp.
#include "Luvo/RoomBottomBar/RoomBottomBar.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/OptionsTableViewController.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/JyEmotionPannel.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/speech_recognizer.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/popover.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

#include <cmath>

namespace {

constexpr QRectF kChatTextFieldFrame(80, 7, 100, 30);
constexpr QRectF kGiftButtonFrame(276, 7, 40, 30);
constexpr QRectF kSendToBtnFrame(2, 7, 52, 30);
constexpr QRectF kPrivateBtnFrame(56, 7, 22, 30);
constexpr QRectF kEmoBtnFrame(182, 7, 26, 30);
constexpr QRectF kSpeechBtnFrame(208, 7, 24, 30);
constexpr QRectF kSendTextButtonFrame(234, 7, 38, 30);
const QColor kPopoverTint(30, 30, 30, 235);
constexpr qreal kGiftButton2TitleFontSize = 12;
constexpr qreal kRecipientFontSize = 15;
constexpr qreal kRecipientLeastFontSize = 10;

constexpr QRectF kHDGiftButton2(80, 7, 36, 30);

Button* toolButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent)
{
    auto* button = new Button(frame);
    addSubview(parent, button); // shown also in a bar that already shows
    button->setObjectName(QLatin1String(name));
    button->setTitleForState(title);
    button->setTitleColorForState(LuvoPalette::kPanelText);
    button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
    return button;
}

Button* giftButton(const char* name, const QRectF& frame, QWidget* parent)
{
    auto* button = new Button(frame);
    addSubview(parent, button);
    button->setObjectName(QLatin1String(name));
    button->setTitleForState(localizedString("礼物"));
    button->setTitleColorForState(Qt::white);
    setViewBackgroundColor(button, LuvoPalette::kRoomAction);
    ViewLayer::of(button)->setCornerRadius(4);
    return button;
}

} // namespace

// What the chat field and the popover list ask of the bar.
class RoomBottomBar::FieldBridge : public TextFieldDelegate, public OptionsTableViewControllerDelegate {
public:
    explicit FieldBridge(RoomBottomBar& bar) : bar_(bar) {}

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* field, TextRange range,
                                                                 const QString& string) override
    {
        QString next = field->text();
        next.replace(range.location, range.length, string);
        if (next.size() <= kChatMaxLength)
            return true;
        field->setText(capChatText(next));
        return false;
    }
    bool textFieldShouldReturn(TextField*) override
    {
        bar_.onBtnSendText();
        return false;
    }
    bool textFieldShouldBeginEditing(TextField*) override
    {
        if (bar_.context()->showChatWarning())
            return false;
        return bar_.context()->requireLogin();
    }
    void didSelectItemAt(qint32 row) override { bar_.didSelectItemAt(row); }

private:
    RoomBottomBar& bar_;
};

RoomBottomBar::RoomBottomBar(QObject* parent) : RoomFeature(parent)
{}

RoomBottomBar::~RoomBottomBar() = default;

QWidget* RoomBottomBar::bar() const
{
    return context() ? context()->slot(RoomContext::Slot::BottomBar) : nullptr;
}

QWidget* RoomBottomBar::room() const
{
    return context() ? context()->slot(RoomContext::Slot::Overlay) : nullptr;
}

void RoomBottomBar::didAttach()
{
    bridge_ = std::make_shared<FieldBridge>(*this);
    // The gift panel closed by itself; the user entered under an anonymous identity.
    context()->events().gifts.giftPanelClosed.subscribe(this, [this] {
        if (giftButton_)
            giftButton_->setSelected(false);
    });
    context()->events().audience.chatPlaceholderAsked.subscribe(
        this, [this](const QString& text) { setChatPlaceholder(text); });
    context()->events().bar.barRowButtonAdded.subscribe(this, [this](QWidget* button) { rowButton_ = button; });
    QWidget* panel = bar();
    if (!panel)
        return;
    // The room chose the chat's recipient (the host, as the stream starts).
    context()->state().watch(this, RoomState::Area::Recipients,
                             [this] { setRecipientName(context()->state().chatRecipientName()); });
    // The chat target opens its list; the private toggle, emoticons, speech and send sit around the
    // field, the gift button at the end.
    recipientLabel_ = new Label(QRectF(4, 0, 50, viewFrame(panel).height()));
    addSubview(panel, recipientLabel_);
    recipientLabel_->setObjectName(QStringLiteral("recipientLabel"));
    recipientLabel_->setTextColor(LuvoPalette::kAccent);
    recipientLabel_->setFont(systemFontOfSize(kRecipientFontSize));
    recipientLabel_->setAdjustsFontSizeToFitWidth(true);
    recipientLabel_->setMinimumFontSize(kRecipientLeastFontSize);
    chatTextField_ = new TextField(kChatTextFieldFrame);
    addSubview(panel, chatTextField_);
    chatTextField_->setObjectName(QStringLiteral("chatTextField"));
    chatTextField_->setPlaceholder(localizedString(QStringLiteral("Log in to chat")));
    chatTextField_->setDelegate(bridge_.get());
    giftButton_ = giftButton("giftButton", kGiftButtonFrame, panel);
    giftButton_->addTarget(this, [this](Button*) { onGiftBtnClicked(); });
    sendToBtn_ = toolButton("sendToBtn", kSendToBtnFrame, QString(), panel);
    sendToBtn_->addTarget(this, [this](Button*) { onSendToBtnClicked(); });
    privateBtn_ = toolButton("privateBtn", kPrivateBtnFrame, localizedString(QStringLiteral("私")), panel);
    privateBtn_->addTarget(this, [this](Button*) { onPrivateBtnClicked(); });
    emoBtn_ = toolButton("emoBtn", kEmoBtnFrame, QStringLiteral("☺"), panel);
    emoBtn_->addTarget(this, [this](Button*) { onEmotionBtnClicked(); });
    speechBtn_ = toolButton("speechBtn", kSpeechBtnFrame, QString(), panel);
    speechBtn_->setImageForState(Image::imageNamed(QStringLiteral("room_speech_btn")));
    speechBtn_->setImageForState(Image::imageNamed(QStringLiteral("room_speech_btn_pressed")), ControlStateHighlighted);
    speechBtn_->addTarget(this, [this](Button*) { onSpeechBtnClicked(); });
    btnSendText_ = toolButton("btnSendText", kSendTextButtonFrame, localizedString(QStringLiteral("Send")), panel);
    btnSendText_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(btnSendText_, LuvoPalette::kAccent);
    ViewLayer::of(btnSendText_)->setCornerRadius(4);
    btnSendText_->addTarget(this, [this](Button*) { onBtnSendText(); });

    // The emoticon panel waits below the room.
    if (QWidget* whole = room()) {
        const QSizeF size = viewFrame(whole).size();
        auto* emotions = new JyEmotionPannel(QRectF(0, size.height(), size.width(), JyEmotionPannel::kHeight));
        emotions->addTargetAndAction(this, [this](const QString& code) { onEmotionSelected(code); });
        addSubview(whole, emotions);
        emotionPannel_ = emotions;
    }

    observeKeyboard(true);
}

void RoomBottomBar::observeKeyboard(bool observe)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, QLatin1String(kKeyboardWillShowNotification));
    center.removeObserver(this, QLatin1String(kKeyboardWillHideNotification));
    if (!observe)
        return;
    center.addObserver(this, QLatin1String(kKeyboardWillShowNotification),
                       [this](const Notification& n) { keyboardWillShow(n.userInfo); });
    center.addObserver(this, QLatin1String(kKeyboardWillHideNotification),
                       [this](const Notification& n) { keyboardWillHide(n.userInfo); });
    // A keyboard of the room's own that went down while another screen covered it was not heard:
    // a bar still raised for it comes back down (one slid out of sight stays out).
    QWidget* panel = bar();
    if (!panel || !room() || Keyboard::isVisible() || !emoBtn_ || emoBtn_->isSelected())
        return;
    const qreal roomHeight = viewFrame(room()).height();
    const QRectF frame = viewFrame(panel);
    if (frame.top() < roomHeight && frame.bottom() < roomHeight - 0.5)
        moveBottomViewbyHeight(0, 0);
}

// --- Chat line --------------------------------------------------------------------------------------

QString RoomBottomBar::capChatText(const QString& text)
{
    if (text.size() <= kChatMaxLength)
        return text;
    int length = kChatMaxLength;
    // Never half a character: a pair cut in two would leave a lone surrogate in the field.
    if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

QString RoomBottomBar::chatContentForSending(const QString& text)
{
    return LuvoEmoticons::textToNetwork(LuvoTools::filterBadWords(text));
}

void RoomBottomBar::onBtnSendText()
{
    if (!context()->requireLogin())
        return;
    hidePopupViews();
    const QString text = chatTextField_->text();
    if (text.isEmpty())
        return;
    RoomState& state = context()->state();
    const int index = state.selMsgToIndex;
    const std::shared_ptr<UserInfo> target = state.msgToArray.value(index);
    const bool isPrivate = privateBtn_->isSelected();
    const int chatType = isPrivate ? 2 : (index > 0 ? 1 : 0);
    // As typed: the frame writer escapes it for JSON.
    context()->sendMsg(RoomFrames::chat(target ? target->userId : -1, chatType, 1, chatContentForSending(text)));
    chatTextField_->setText(QString());
    if (isPrivate)
        context()->events().chat.privateChatAsked.post();
    else
        context()->events().chat.publicChatAsked.post();
}

void RoomBottomBar::onEmotionSelected(const QString& code)
{
    const QString next = chatTextField_->text() + code;
    if (next.size() <= kChatMaxLength)
        chatTextField_->setText(next);
}

void RoomBottomBar::setChatPlaceholder(const QString& text)
{
    if (chatTextField_)
        chatTextField_->setPlaceholder(text);
}

// --- Speech input -------------------------------------------------------------------------------------

void RoomBottomBar::onSpeechBtnClicked()
{
    if (context()->showChatWarning() || !context()->requireLogin())
        return;
    hidePopupViews();
    SpeechRecognizer* recognizer = SpeechRecognizer::shared();
    if (!recognizer || !recognizer->start(room()))
        return;
    QPointer<RoomBottomBar> self(this);
    recognizer->setResultHandler([self](const QString& text) {
        if (self)
            self->addSpeechResults({QVariantMap{{text, 100}}});
    });
    recognizer->setEndHandler([self](const QString& error) {
        if (self && self->context())
            self->context()->events().bar.speechEnded.post(error);
    });
    context()->events().bar.speechStarted.post();
    chatTextField_->setEnabled(false);
}

void RoomBottomBar::addSpeechResults(const QVariantList& results)
{
    if (results.isEmpty() || !chatTextField_)
        return;
    const QVariantMap pieces = results.first().toMap();
    QString text;
    for (auto it = pieces.constBegin(); it != pieces.constEnd(); ++it)
        text += it.key();
    chatTextField_->setText(chatTextField_->text() + text);
}

void RoomBottomBar::setInputEnabled(bool enabled)
{
    if (chatTextField_)
        chatTextField_->setEnabled(enabled);
}

// --- The buttons ------------------------------------------------------------------------------------

void RoomBottomBar::onSendToBtnClicked()
{
    QStringList names;
    for (const std::shared_ptr<UserInfo>& user : context()->state().msgToArray)
        names << user->nickname;
    showPopoverForView(sendToBtn_, names, 180, kListChatTarget);
}

void RoomBottomBar::onPrivateBtnClicked()
{
    if (context()->state().selMsgToIndex > 0)
        privateBtn_->setSelected(!privateBtn_->isSelected());
}

void RoomBottomBar::onGiftBtnClicked()
{
    chatTextField_->resignFirstResponder();
    if (emoBtn_->isSelected()) {
        emoBtn_->setSelected(false);
        showHideEmotionPanel(false);
    }
    giftButton_->setSelected(!giftButton_->isSelected());
    context()->events().bar.giftPanelAsked.post(giftButton_->isSelected());
}

void RoomBottomBar::openGiftPanel()
{
    giftButton_->setSelected(true);
    context()->events().bar.giftPanelAsked.post(true);
}

void RoomBottomBar::onEmotionBtnClicked()
{
    if (!context()->requireLogin())
        return;
    if (giftButton_->isSelected()) {
        giftButton_->setSelected(false);
        context()->events().bar.giftPanelAsked.post(false);
    }
    if (chatTextField_->isFirstResponder()) {
        // Selected first, so the keyboard's leaving keeps the bottom raised.
        emoBtn_->setSelected(true);
        chatTextField_->resignFirstResponder();
    } else {
        emoBtn_->setSelected(!emoBtn_->isSelected());
    }
    showHideEmotionPanel(emoBtn_->isSelected());
}

// --- Recipients -------------------------------------------------------------------------------------

void RoomBottomBar::addUserToMsgList(int userId, const QString& name)
{
    context()->state().chooseChatRecipient(userId, name);
    setRecipientName(name);
}

void RoomBottomBar::setRecipientName(const QString& name)
{
    if (!recipientLabel_)
        return;
    recipientLabel_->setText(name);
    layoutBottomPanel();
}

// --- Popover ----------------------------------------------------------------------------------------

void RoomBottomBar::showPopoverForView(QWidget* anchor, const QStringList& items, qreal width, int listType)
{
    popType_ = listType;
    if (items.isEmpty() || !anchor)
        return;
    if (curPopover_)
        static_cast<PopoverController*>(curPopover_.data())->dismissPopoverAnimated(false);
    auto* list = new OptionsTableViewController(TableView::Style::Plain);
    list->setItems(items);
    list->setDelegate(bridge_.get());
    auto* popover = new PopoverController(list);
    popover->setTintColor(kPopoverTint);
    const qreal height = items.size() <= 8 ? OptionsTableViewController::kRowHeight * items.size() + 40 : 280;
    popover->setPopoverContentSize(QSizeF(width, height));
    popover->setDelegate([this](PopoverController* closed) {
        if (curPopover_ == closed)
            curPopover_ = nullptr;
    });
    popover->presentPopoverFromView(anchor, room());
    // A list longer than its bubble shows whole rows at rest: what is left of the bubble below a
    // whole row goes half above the list, half below it.
    if (const qreal rows = std::floor(height / OptionsTableViewController::kRowHeight); items.size() > rows) {
        const qreal shown = rows * OptionsTableViewController::kRowHeight;
        setViewFrame(list->view(), QRectF(0, (height - shown) / 2, width, shown));
    }
    list->tableView()->reloadData();
    curPopover_ = popover;
}

void RoomBottomBar::didSelectItemAt(int row)
{
    if (auto* popover = static_cast<PopoverController*>(curPopover_.data()))
        popover->dismissPopoverAnimated(true);
    curPopover_ = nullptr;
    if (popType_ != kListChatTarget) {
        context()->events().bar.listRowChosen.post(popType_, row);
        return;
    }
    RoomState& state = context()->state();
    if (row < 0 || row >= state.msgToArray.size())
        return;
    state.selMsgToIndex = row;
    setRecipientName(state.msgToArray[row]->nickname);
    if (row == 0)
        privateBtn_->setSelected(false);
}

// --- HD mode ----------------------------------------------------------------------------------------

void RoomBottomBar::useHDMode(qreal height)
{
    QWidget* panel = bar();
    if (!panel)
        return;
    if (!giftButton2_) {
        giftButton2_ = giftButton("giftBtn2", kHDGiftButton2, panel);
        giftButton2_->setTitleFont(systemFontOfSize(kGiftButton2TitleFontSize));
        giftButton2_->addTarget(this, [this](Button*) { onGiftBtnClicked(); });
    }
    QRectF frame = viewFrame(panel);
    frame.setHeight(height);
    setViewFrame(panel, frame);
    layoutBottomPanel();
    QPointer<QWidget> guard(panel);
    QPointer<QWidget> whole(room());
    Dispatch::main(this, [guard, whole] {
        if (!guard || !whole)
            return;
        QRectF placed = viewFrame(guard);
        placed.moveTop(viewFrame(whole).height() - placed.height());
        setViewFrame(guard, placed);
    });
}
