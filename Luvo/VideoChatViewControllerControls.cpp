// The room's header and bottom panel, the audience tab, the toolbar and chat input, and what a
// tap in the chat opens.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/OptionsTableViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/DownTableViewCell.h"
#include "Luvo/GroupChat/JyEmotionPannel.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/News/RewardView.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/notification_center.h"
#include "platform/settings.h"
#include "platform/speech_recognizer.h"
#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/popover.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>

namespace {

constexpr qint64 kSlideMs = 250;
constexpr int kActionBackgroundTap = 58;
const QColor kBlue(96, 184, 234);
constexpr int kGiftCounts[] = {1, 5, 10, 20, 50, 99, 100, 300, 520, 999, 1314, 3344};
const char* const kGiftCountDescs[] = {"",       "",       "",         "",           "(V)",        "(心)",
                                       "(笑脸)", "(LOVE)", "(爱之箭)", "(比翼双飞)", "(一生一世)", "(生生世世)"};
const char kKickUserKey[] = "kickUserId";
const char kKickTimeKey[] = "kickTime";

Button* toolButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent)
{
    auto* button = new Button(frame, parent);
    button->setObjectName(QLatin1String(name));
    button->setTitleForState(title);
    button->setTitleColorForState(QColor(90, 90, 90));
    button->setTitleColorForState(kBlue, ControlStateSelected);
    return button;
}

} // namespace

// What the room's tables, chat field and popover list ask of it, so that the room itself stays
// free of their protocols.
class VideoChatViewController::ControlsBridge : public QObject,
                                                public TableViewDataSource,
                                                public TableViewDelegate,
                                                public TextFieldDelegate,
                                                public OptionsTableViewControllerDelegate {
public:
    explicit ControlsBridge(VideoChatViewController& room) : room_(room) {}

    // --- The video-type drop-down ---------------------------------------------------------------
    int tableViewNumberOfRowsInSection(TableView*, int) override { return downRowCount(); }
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override
    {
        return DownTableViewCell::kRowHeight;
    }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        return downCell(table, path.row);
    }
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        room_.chooseVideoTypeRow(path.row);
    }

    int downRowCount() const
    {
        return (!room_.videoUrl().isEmpty() || room_.isBuyTicketRoom()) && room_.roomMode() >= 1 ? 3 : 2;
    }
    TableViewCell* downCell(TableView* table, int row)
    {
        auto* cell = static_cast<DownTableViewCell*>(
            table->dequeueReusableCellWithIdentifier(QStringLiteral("DownTableViewCell")));
        if (!cell) {
            cell = new DownTableViewCell(QStringLiteral("DownTableViewCell"));
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        }
        static const char* const three[] = {textKey("HD Video mode"), textKey("Normal Video mode"),
                                            textKey("Audio mode")};
        static const char* const two[] = {textKey("Video mode"), textKey("Audio mode")};
        const bool threeRows = downRowCount() == 3;
        cell->setObjectName(QStringLiteral("downRow%1").arg(row));
        cell->setIndex(threeRows ? row + 1 : row + 2);
        cell->titleLabel()->setText(localizedString(QString::fromLatin1(threeRows ? three[row] : two[row])));
        cell->setPressed(cell->isSelected());
        return cell;
    }

    // --- Chat field ---------------------------------------------------------------------------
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
        room_.onBtnSendText();
        return false;
    }
    bool textFieldShouldBeginEditing(TextField*) override
    {
        if (room_.showChatWarning())
            return false;
        return room_.isUserLogined();
    }

    // --- Popover list -------------------------------------------------------------------------
    void didSelectItemAt(qint32 row) override { room_.didSelectItemAt(row); }

private:
    VideoChatViewController& room_;
};

// Background taps reach the room's own view when no control took them.
class BackgroundTapFilter : public QObject {
public:
    BackgroundTapFilter(QWidget* view, std::function<void()> tapped)
        : QObject(view), view_(view), tapped_(std::move(tapped))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::MouseButtonPress && tapped_)
            tapped_();
        return false;
    }

private:
    QWidget* view_;
    std::function<void()> tapped_;
};

// --- Building -------------------------------------------------------------------------------------

void VideoChatViewController::buildControls()
{
    controlsBridge_ = std::make_shared<ControlsBridge>(*this);
    QWidget* panel = bottomPanel_;
    // The chat target opens its list; the private toggle, emoticons, speech and send sit around the
    // field.
    setViewFrame(recipientLabel_, QRectF(4, 0, 50, viewFrame(panel).height()));
    sendToBtn_ = toolButton("sendToBtn", QRectF(2, 7, 52, 30), QString(), panel);
    sendToBtn_->addTarget(this, [this](Button*) { onSendToBtnClicked(); });
    privateBtn_ = toolButton("privateBtn", QRectF(56, 7, 22, 30), localizedString(QStringLiteral("私")), panel);
    privateBtn_->addTarget(this, [this](Button*) { onPrivateBtnClicked(); });
    setViewFrame(chatTextField_, QRectF(80, 7, 100, 30));
    chatTextField_->setDelegate(controlsBridge_.get());
    emoBtn_ = toolButton("emoBtn", QRectF(182, 7, 26, 30), QStringLiteral("☺"), panel);
    emoBtn_->addTarget(this, [this](Button*) { onEmotionBtnClicked(); });
    speechBtn_ = toolButton("speechBtn", QRectF(208, 7, 24, 30), QString(), panel);
    speechBtn_->setImageForState(Image::imageNamed(QStringLiteral("room_speech_btn")));
    speechBtn_->setImageForState(Image::imageNamed(QStringLiteral("room_speech_btn_pressed")), ControlStateHighlighted);
    speechBtn_->addTarget(this, [this](Button*) { onSpeechBtnClicked(); });
    btnSendText_ = toolButton("btnSendText", QRectF(234, 7, 38, 30), localizedString(QStringLiteral("Send")), panel);
    btnSendText_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(btnSendText_, kBlue);
    ViewLayer::of(btnSendText_)->setCornerRadius(4);
    btnSendText_->addTarget(this, [this](Button*) { onBtnSendText(); });
    setViewFrame(giftButton_, QRectF(276, 7, 40, 30));
    // Raised by the keyboard or the emoticon panel, the bar rides over the chat pages and the
    // feature box, not under them.
    insertSubviewAboveSubview(view(), panel, privateChatWebView_);

    // The tabs' marker.
    auto* arrow = new View(QRectF(0, 34, 40, 2), tabsBar_);
    arrow->setObjectName(QStringLiteral("publicChatBtnArrow"));
    setViewBackgroundColor(arrow, kBlue);
    publicChatBtnArrow_ = arrow;
    moveTabMarker(publicChatBtn_);

    // The emoticon panel waits below the screen.
    const QSizeF size = viewFrame(view()).size();
    auto* emotions = new JyEmotionPannel(QRectF(0, size.height(), size.width(), JyEmotionPannel::kHeight));
    emotions->addTargetAndAction(this, [this](const QString& code) { onEmotionSelected(code); });
    addSubview(view(), emotions);
    emotionPannel_ = emotions;

    // The video-type drop-down as a table of its own.
    if (downView_) {
        for (QWidget* child : downView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            setViewHidden(child, true);
        setViewFrame(downView_, QRectF(194, viewFrame(navBar_).bottom(), 120, 3 * DownTableViewCell::kRowHeight));
        auto* down =
            new TableView(QRectF(0, 0, 120, 3 * DownTableViewCell::kRowHeight), TableView::Style::Plain, downView_);
        down->setObjectName(QStringLiteral("downTableView"));
        down->setSeparatorStyle(TableView::SeparatorStyle::None);
        down->setDataSource(controlsBridge_.get());
        down->setDelegate(controlsBridge_.get());
        downTableView_ = down;
    }

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kKeyboardWillShowNotification),
                       [this](const Notification& n) { keyboardWillShow(n.userInfo); });
    center.addObserver(this, QLatin1String(kKeyboardWillHideNotification),
                       [this](const Notification& n) { keyboardWillHide(n.userInfo); });
    new BackgroundTapFilter(view(), [this] { touchesBegan(); });
}

// --- Chat line --------------------------------------------------------------------------------------

QString VideoChatViewController::capChatText(const QString& text)
{
    if (text.size() <= kChatMaxLength)
        return text;
    int length = kChatMaxLength;
    // Never half a character: a pair cut in two would leave a lone surrogate in the field.
    if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

QString VideoChatViewController::chatContentForSending(const QString& text)
{
    return LuvoEmoticons::textToNetwork(LuvoTools::filterBadWords(text));
}

void VideoChatViewController::onBtnSendText()
{
    if (!isUserLogined())
        return;
    hidePopupViews();
    const QString text = chatTextField_->text();
    if (text.isEmpty())
        return;
    RoomState* state = &roomState();
    const int index = state->selMsgToIndex;
    const std::shared_ptr<UserInfo> target = state->msgToArray.value(index);
    const bool isPrivate = privateBtn_->isSelected();
    const int chatType = isPrivate ? 2 : (index > 0 ? 1 : 0);
    // As typed: the frame writer escapes it for JSON.
    sendMsg(RoomFrames::chat(target ? target->userId : -1, chatType, 1, chatContentForSending(text)));
    chatTextField_->setText(QString());
    if (isPrivate)
        onPrivateChatBtnClicked();
    else
        onPublicChatBtnClicked();
}

void VideoChatViewController::onEmotionSelected(const QString& code)
{
    const QString next = chatTextField_->text() + code;
    if (next.size() <= kChatMaxLength)
        chatTextField_->setText(next);
}

// --- Panels -----------------------------------------------------------------------------------------

void VideoChatViewController::showHideBottomPanel(bool show)
{
    const qreal height = viewFrame(view()).height();
    ViewAnimation::animateWithDuration(kSlideMs, [this, show, height] {
        QRectF frame = viewFrame(bottomPanel_);
        frame.moveTop(show ? height - frame.height() : height);
        setViewFrame(bottomPanel_, frame);
    });
}

bool VideoChatViewController::hidePopupViews()
{
    if (!emoBtn_)
        return false; // the controls are not built yet
    bool closed = false;
    if (chatTextField_->isFirstResponder()) {
        chatTextField_->resignFirstResponder();
        closed = true;
    }
    if (emoBtn_->isSelected()) {
        emoBtn_->setSelected(false);
        showHideEmotionPanel(false);
        closed = true;
    }
    if (giftButton_->isSelected()) {
        giftButton_->setSelected(false);
        showHideGiftPanel(false);
        closed = true;
    }
    return closed;
}

void VideoChatViewController::moveBottomViewbyHeight(qreal height, double seconds)
{
    const qreal viewHeight = viewFrame(view()).height();
    ViewAnimation::animateWithDuration(qint64(seconds * 1000), [this, height, viewHeight] {
        QRectF frame = viewFrame(bottomPanel_);
        frame.moveTop(viewHeight - height - frame.height());
        setViewFrame(bottomPanel_, frame);
    });
}

void VideoChatViewController::showHideEmotionPanel(bool show)
{
    const qreal viewHeight = viewFrame(view()).height();
    const qreal panelHeight = viewFrame(emotionPannel_).height();
    bringSubviewToFront(view(), emotionPannel_);
    ViewAnimation::animateWithDuration(kSlideMs, [this, show, viewHeight, panelHeight] {
        QRectF frame = viewFrame(emotionPannel_);
        frame.moveTop(show ? viewHeight - panelHeight : viewHeight);
        setViewFrame(emotionPannel_, frame);
    });
    moveBottomViewbyHeight(show ? panelHeight : 0, kSlideMs / 1000.0);
}

void VideoChatViewController::keyboardWillShow(const QVariantMap& info)
{
    if (giftButton_->isSelected()) {
        giftButton_->setSelected(false);
        showHideGiftPanel(false);
    }
    if (emoBtn_->isSelected()) {
        emoBtn_->setSelected(false);
        showHideEmotionPanel(false);
    }
    const QRectF end = info.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF();
    moveBottomViewbyHeight(std::floor(end.height()),
                           info.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble());
}

void VideoChatViewController::keyboardWillHide(const QVariantMap& info)
{
    if (emoBtn_->isSelected())
        return; // the emoticon panel takes the keyboard's place
    moveBottomViewbyHeight(0, info.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble());
}

void VideoChatViewController::touchesBegan()
{
    if (loadingView() || RewardView::isRewardViewRunning())
        return; // a reward panel over the stage takes its own taps
    if (loginPanel_) {
        showHideLoginPanel(false);
        return;
    }
    if (bShowGuideView_)
        return;
    if (LuvoGiftStarView* star = giftStarImageView(); star && !isViewHidden(star)) {
        setViewHidden(star, true);
        return;
    }
    if (hidePopupViews())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionBackgroundTap, this);
    showHideBackBtn();
}

// --- Tabs -------------------------------------------------------------------------------------------

qreal VideoChatViewController::markerCentreX(Button* button)
{
    const QRectF frame = viewFrame(button);
    const qreal inset = button->contentEdgeInsets().left;
    return frame.center().x() + (inset != 0 ? inset / 2 : 0);
}

void VideoChatViewController::moveTabMarker(Button* button)
{
    if (!publicChatBtnArrow_ || !button)
        return;
    const qreal x = markerCentreX(button);
    ViewAnimation::animateWithDuration(kSlideMs, [this, x] {
        QRectF frame = viewFrame(publicChatBtnArrow_);
        frame.moveCenter(QPointF(x, frame.center().y()));
        setViewFrame(publicChatBtnArrow_, frame);
    });
}

void VideoChatViewController::selectTab(Button* tab)
{
    for (Button* button :
         {publicChatBtn_.data(), privateChatBtn_.data(), audienceBtn_.data(), magicBoxButton_.data()}) {
        if (button)
            button->setSelected(button == tab);
    }
    moveTabMarker(tab);
}

void VideoChatViewController::tabChanged(Button* tab)
{
    if (!privateBtn_)
        return; // the controls are not built yet
    // The public and private tabs: the chat field comes back.
    if (tab == publicChatBtn_)
        privateBtn_->setSelected(false);
    else if (tab == privateChatBtn_ && roomState().selMsgToIndex > 0)
        privateBtn_->setSelected(true);
    moveTabMarker(tab);
    updatePrivateBadge();
    showHideBottomPanel(true);
    hidePopupViews();
}

void VideoChatViewController::onAudienceBtnClicked()
{
    if (audienceBtn_->isSelected())
        return;
    selectTab(audienceBtn_);
    setPrivateChatShowing(false);
    setViewHidden(chatWebView_, true);
    setViewHidden(privateChatWebView_, true);
    setViewHidden(audienceView_, false);
    setViewHidden(magicPannel_, true);
    hidePopupViews();
    showHideBottomPanel(false);
    audience_->open();
}

void VideoChatViewController::onMagicBoxBtnClicked()
{
    if (magicBoxButton_->isSelected() && !isLianMaiRequest_)
        return;
    setFeatureBoxDot(false);
    setViewHidden(imgNewTag_, true);
    clearAudienceTableView();
    selectTab(magicBoxButton_);
    setPrivateChatShowing(false);
    setViewHidden(chatWebView_, true);
    setViewHidden(privateChatWebView_, true);
    setViewHidden(audienceView_, true);
    setViewHidden(magicPannel_, false);
    // In the queue mode the list under the box is asked for afresh each time the box opens.
    if (lianMaiMode_ == 2 && !isLianMaiRequest_)
        sendLianMaiListInfoMsg();
    hidePopupViews();
    showHideBottomPanel(false);
}

void VideoChatViewController::setFeatureBoxDot(bool blinking)
{
    if (!imgDotMark_)
        return;
    setViewHidden(imgDotMark_, !blinking);
    if (blinking)
        imgDotMark_->startAnimating();
    else
        imgDotMark_->stopAnimating();
}

void VideoChatViewController::clearAudienceTableView()
{
    if (audience_)
        audience_->clearAudienceTableView();
}

// --- Chat input and gift panel controls ----------------------------------------------------------------

void VideoChatViewController::onSendToBtnClicked()
{
    popType_ = 0;
    QStringList names;
    for (const std::shared_ptr<UserInfo>& user : roomState().msgToArray)
        names << user->nickname;
    showPopoverForView(sendToBtn_, names, 180);
}

void VideoChatViewController::onPrivateBtnClicked()
{
    if (roomState().selMsgToIndex > 0)
        privateBtn_->setSelected(!privateBtn_->isSelected());
}

void VideoChatViewController::onGiftBtnClicked()
{
    chatTextField_->resignFirstResponder();
    if (emoBtn_->isSelected()) {
        emoBtn_->setSelected(false);
        showHideEmotionPanel(false);
    }
    giftButton_->setSelected(!giftButton_->isSelected());
    showHideGiftPanel(giftButton_->isSelected());
}

void VideoChatViewController::onEmotionBtnClicked()
{
    if (!isUserLogined())
        return;
    if (giftButton_->isSelected()) {
        giftButton_->setSelected(false);
        showHideGiftPanel(false);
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

int VideoChatViewController::giftCountForRow(int row)
{
    return row >= 0 && row < int(std::size(kGiftCounts)) ? kGiftCounts[row] : 0;
}

void VideoChatViewController::onGiftCountBtnClicked()
{
    popType_ = 2;
    QStringList rows;
    for (int i = 0; i < int(std::size(kGiftCounts)); ++i)
        rows << QStringLiteral("%1 %2").arg(kGiftCounts[i]).arg(QString::fromUtf8(kGiftCountDescs[i]));
    showPopoverForView(giftCountBtn(), rows, 150);
}

void VideoChatViewController::onGiftTargetBtnClicked()
{
    popType_ = 3;
    QStringList names;
    for (const std::shared_ptr<UserInfo>& user : roomState().giftToArray)
        names << user->nickname;
    showPopoverForView(giftTargetBtn(), names, 160);
}

void VideoChatViewController::onAddMoneyBtnClicked()
{
    if (isUserLogined()) {
        showRechargeView();
        return;
    }
    giftButton_->setSelected(false);
    showHideGiftPanel(false);
}

void VideoChatViewController::onSpeechBtnClicked()
{
    if (showChatWarning() || !isUserLogined())
        return;
    hidePopupViews();
    SpeechRecognizer* recognizer = SpeechRecognizer::shared();
    if (!recognizer || !recognizer->start(view()))
        return;
    QPointer<VideoChatViewController> room(this);
    recognizer->setResultHandler([room](const QString& text) {
        if (room)
            room->onResultTheResult(nullptr, {QVariantMap{{text, 100}}});
    });
    recognizer->setEndHandler([room](const QString& error) {
        if (room)
            room->onEndTheError(nullptr, error);
    });
    bShowGuideView_ = true;
    chatTextField_->setEnabled(false);
    // The played sound stays on: the engine's mute acts on a publisher, and the room's handle is
    // its player.
}

// --- Recipients -------------------------------------------------------------------------------------

namespace {

int selectRecipient(QList<std::shared_ptr<UserInfo>>& list, int userId, const QString& name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] && list[i]->userId == userId)
            return i;
    }
    auto user = std::make_shared<UserInfo>();
    user->userId = userId;
    user->nickname = name;
    list.append(user);
    return int(list.size()) - 1;
}

} // namespace

void VideoChatViewController::addUserToMsgList(int userId, const QString& name)
{
    RoomState* state = &roomState();
    state->selMsgToIndex = selectRecipient(state->msgToArray, userId, name);
    recipientLabel_->setText(name);
}

void VideoChatViewController::addUserToGiftList(int userId, const QString& name)
{
    selGiftToIndex_ = selectRecipient(roomState().giftToArray, userId, name);
    setTargetLabel(name);
}

void VideoChatViewController::setSendToLabel(const QString& nickname)
{
    recipientLabel_->setText(nickname);
}

void VideoChatViewController::setTargetLabel(const QString& nickname)
{
    giftTargetName_ = nickname;
    if (gifts_)
        gifts_->setPanelTarget(nickname);
}

int VideoChatViewController::giftTargetUserId() const
{
    const std::shared_ptr<UserInfo> target = roomState().giftToArray.value(selGiftToIndex_);
    return target && target->userId > 0 ? target->userId : roomID();
}

void VideoChatViewController::sendGiftAndName(int userId, const QString& nickname)
{
    addUserToGiftList(userId, nickname);
    onPublicChatBtnClicked();
    giftButton_->setSelected(true);
    showHideGiftPanel(true);
}

void VideoChatViewController::chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate)
{
    addUserToMsgList(userId, nickname);
    if (isPrivate)
        onPrivateChatBtnClicked();
    chatTextField_->becomeFirstResponder();
}

// --- Popover ----------------------------------------------------------------------------------------

void VideoChatViewController::showPopoverForView(QWidget* anchor, const QStringList& items, qreal width)
{
    if (items.isEmpty() || !anchor)
        return;
    if (curPopover_)
        static_cast<PopoverController*>(curPopover_.data())->dismissPopoverAnimated(false);
    auto* list = new OptionsTableViewController(TableView::Style::Plain);
    list->setItems(items);
    list->setDelegate(controlsBridge_.get());
    auto* popover = new PopoverController(list);
    popover->setTintColor(QColor(30, 30, 30, 235));
    const qreal height = items.size() <= 8 ? OptionsTableViewController::kRowHeight * items.size() + 40 : 280;
    popover->setPopoverContentSize(QSizeF(width, height));
    popover->setDelegate([this](PopoverController* closed) {
        if (curPopover_ == closed)
            curPopover_ = nullptr;
    });
    popover->presentPopoverFromView(anchor, view());
    list->tableView()->reloadData();
    curPopover_ = popover;
}

void VideoChatViewController::didSelectItemAt(int row)
{
    if (auto* popover = static_cast<PopoverController*>(curPopover_.data()))
        popover->dismissPopoverAnimated(true);
    curPopover_ = nullptr;
    RoomState* state = &roomState();
    switch (popType_) {
    case 0:
        if (row < 0 || row >= state->msgToArray.size())
            return;
        state->selMsgToIndex = row;
        recipientLabel_->setText(state->msgToArray[row]->nickname);
        if (row == 0)
            privateBtn_->setSelected(false);
        break;
    case 2:
        if (giftCountForRow(row) <= 0)
            return;
        giftCount_ = giftCountForRow(row);
        if (gifts_)
            gifts_->setPanelCount(giftCount_);
        break;
    case 3:
        if (row < 0 || row >= state->giftToArray.size())
            return;
        selGiftToIndex_ = row;
        setTargetLabel(state->giftToArray[row]->nickname);
        break;
    default: break;
    }
}

// --- Audience table and kicks -----------------------------------------------------------------------

TableView* VideoChatViewController::audienceTableView() const
{
    return audience_ ? audience_->audienceTableView() : nullptr;
}

int VideoChatViewController::audienceExpandId() const
{
    return audience_ ? audience_->audienceExpandId() : 0;
}

void VideoChatViewController::setChatPlaceholder(const QString& text)
{
    chatTextField_->setPlaceholder(text);
}

void VideoChatViewController::confirmKick(int userId, const QString& nickname, int minutes)
{
    kickTime_ = minutes;
    AlertView* alert =
        showAlertViewWithTitle(luvo_tools_detail::localizedFormat("Are you sure kick %@?", {nickname}), QString(), this,
                               localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("确定"))});
    if (!alert)
        return;
    alert->setTag(userId);
    // The alert's data, not its tag, says it is a kick: a user id may equal a fixed alert tag.
    alert->setUserData(QVariantMap{{QLatin1String(kKickUserKey), userId}, {QLatin1String(kKickTimeKey), minutes}});
}

bool VideoChatViewController::kickConfirmed(AlertView* alert, int buttonIndex)
{
    const QVariantMap data = alert->userData().toMap();
    if (!data.contains(QLatin1String(kKickUserKey)))
        return false;
    if (buttonIndex == 1) {
        sendMsg(RoomFrames::kickSomeone(data.value(QLatin1String(kKickUserKey)).toInt(),
                                        data.value(QLatin1String(kKickTimeKey)).toInt()));
        onPublicChatBtnClicked();
    }
    return true;
}

// --- Video-type drop-down -----------------------------------------------------------------------------

void VideoChatViewController::onVideoBtnClicked()
{
    if (videoButton_->isSelected()) {
        // Open: the table slides up out of its container, then both go.
        setDropDownArrow(false);
        QPointer<VideoChatViewController> self(this);
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [this] {
                QRectF table = viewFrame(downTableView_);
                table.moveTop(-table.height());
                setViewFrame(downTableView_, table);
            },
            [self](bool) {
                if (!self || self->videoButton_->isSelected())
                    return; // opened again meanwhile
                setViewHidden(self->downTableView_, true);
                setViewHidden(self->downView_, true);
            });
    } else {
        setDropDownArrow(true);
        const qreal height = controlsBridge_->downRowCount() * DownTableViewCell::kRowHeight;
        setViewHidden(downView_, false);
        setViewHidden(downTableView_, false);
        bringSubviewToFront(view(), downView_);
        setViewFrame(downView_, QRectF(viewFrame(downView_).left(), viewFrame(navBar_).bottom(), 120, height));
        setViewFrame(downTableView_, QRectF(0, -height, 120, height));
        downTableView_->reloadData();
        ViewAnimation::animateWithDuration(kSlideMs,
                                           [this, height] { setViewFrame(downTableView_, QRectF(0, 0, 120, height)); });
    }
    videoButton_->setSelected(!videoButton_->isSelected());
}

void VideoChatViewController::chooseVideoTypeRow(int row)
{
    const bool threeRows = controlsBridge_->downRowCount() == 3;
    const int type = threeRows ? row : row + 1;
    if (type != selectedVideoType_)
        changeVideoMode(type);
    videoButton_->setSelected(false);
    setDropDownArrow(false);
    setViewHidden(downView_, true);
}

// --- Chat page taps: the user menu and the links ------------------------------------------------------

void VideoChatViewController::onUserClicked(int userId, const QString& nickname, bool isMys)
{
    showRoomMenu(userId, nickname, isMys);
}

QString VideoChatViewController::shopUrl(int roomId)
{
    QString base = Settings::string(QStringLiteral("mobile_web_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(roomId);
}

void VideoChatViewController::onChatLinkClicked(int link)
{
    switch (link) {
    case 0: onAddMoneyBtnClicked(); break;
    case 1:
        showHideLoginPanel(false);
        showRegisterView();
        break;
    case 2: showLoginView(); break;
    case 3: {
        LuvoEntryPoints* app = appDelegate();
        NavigationController* nav = app ? app->navController() : navigationController();
        if (nav)
            nav->pushViewController(
                new LuvoWebViewController(localizedString(QStringLiteral("商城")), shopUrl(roomID())), true);
        break;
    }
    case 4: buyTicketButtonClicked(); break;
    case 5: onShareBtnClicked(); break;
    default: break;
    }
}
