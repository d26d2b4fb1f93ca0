// The room's chat: its pages, its frames, the lines of the room's other frames and the history
// screens.
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/diagnostics.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/marquee_label.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

#include <algorithm>

namespace {

const QColor kLabelText = QColor::fromRgbF(0.45, 0.45, 0.45, 1.0);
constexpr int kFontSize = 11;

const QRectF kNoticeLabelFrame(36, 46, 250, 15);
constexpr int kNoticeLabelTag = 123;
constexpr qreal kNoticeFadeLength = 10;
constexpr qint64 kNoticePauseMs = 5'000;
constexpr qint64 kNoticeScrollMs = 10'000;
constexpr int kPrivateChatType = 2;

} // namespace

RoomChatPages::RoomChatPages() = default;

RoomChatPages::~RoomChatPages()
{
    unInit();
}

void RoomChatPages::setPages(QWidget* publicView, QWidget* privateView, PageMaker make, bool holdPublic)
{
    publicView_ = publicView;
    privateView_ = privateView;
    makePage_ = std::move(make);
    if (!holdPublic)
        openPublicPage();
    privatePage_ = makePage_(true);
    privatePage_->setDelegate(this);
}

void RoomChatPages::openPublicPage()
{
    if (publicPage_ || !makePage_)
        return;
    publicPage_ = makePage_(false);
    publicPage_->setDelegate(this);
}

void RoomChatPages::unInit()
{
    for (RoomChatPage* page : {publicPage_.get(), privatePage_.get()}) {
        if (page)
            page->unInit();
    }
}

void RoomChatPages::onPageLoaded()
{
    if (++chatPagesLoaded_ != 2)
        return;
    if (context())
        context()->events().chat.chatPagesLoaded.post();
}

void RoomChatPages::didAttach()
{
    RoomContext& room = *context();
    RoomFrameDispatcher& frames = room.frames();
    const auto on = [&](int tag, void (RoomChatPages::*handler)(const QVariantMap&)) {
        frames.onTag(this, tag, [this, handler](int, const QVariantMap& frame) { (this->*handler)(frame); });
    };
    on(RoomMsgTag::kChat, &RoomChatPages::onReceiveChatMsg);
    on(RoomMsgTag::kPrivateChat, &RoomChatPages::onReceivePrivateChatMsg);
    on(RoomMsgTag::kPublicChatHistory, &RoomChatPages::onReceiveChatHistoryMsg);
    on(RoomMsgTag::kNewPrivateChatCount, &RoomChatPages::onReceiveNewPrivateChatCountMsg);
    on(RoomMsgTag::kSystemMsg, &RoomChatPages::onReceiveSystemMsg);
    on(RoomMsgTag::kSystemAlert, &RoomChatPages::onReceiveSystemAlertMsg);
    on(RoomMsgTag::kLoginNotice, &RoomChatPages::onReceiveLoginNoticeMsg);
    on(RoomMsgTag::kRoomNotice, &RoomChatPages::onReceiveRoomNoticeMsg);
    on(RoomMsgTag::kPrompt, &RoomChatPages::onReceivePromptMsg);
    on(RoomMsgTag::kSubtitle, &RoomChatPages::onReceiveSubtitle);
    room.state().watch(this, RoomState::Area::Chat, [this] { onChatNote(); });
    // The gifts' and the audience's lines.
    RoomEvents& events = room.events();
    events.audience.userEnteredLine.subscribe(this, [this](const QVariantMap& frame) { addUserInMessage(frame); });
    events.gifts.giftLine.subscribe(
        this, [this](const QVariantMap& frame, const QString& icon) { addGiftMessage(frame, icon); });
    events.gifts.luckyStarLine.subscribe(
        this, [this](const QVariantMap& frame, const QString& icon) { addLuckyStarMessage(frame, icon); });
    events.gifts.awardLine.subscribe(this, [this](const QVariantMap& frame) { addAwardMessage(frame); });
}

void RoomChatPages::setPrivateChatShowing(bool showing)
{
    privateChatShowing_ = showing;
    if (publicView_)
        publicView_->setHidden(showing);
    if (privateView_)
        privateView_->setHidden(!showing);
    if (showing)
        newPrivateMsgCount_ = 0;
}

void RoomChatPages::setNewPrivateMsgCount()
{
    newPrivateMsgCount_ = privateChatShowing_ ? 0 : newPrivateMsgCount_ + 1;
    if (context())
        context()->events().chat.privateCountChanged.post();
}

void RoomChatPages::reset()
{
    if (!privatePage_)
        return; // not loaded yet
    if (publicPage_)
        publicPage_->clear();
    privatePage_->clear();
    newPrivateMsgCount_ = 0;
    welcomed_ = false;
}

void RoomChatPages::connectionReset()
{
    callOptional(childDelegate(), [](ChildViewControllerDelegate& child) { child.answersLost(); });
}

ChildViewControllerDelegate* RoomChatPages::listChild(ChildScreenKind kind) const
{
    ChildViewControllerDelegate* child = childDelegate();
    return child && child->childScreenKind() == kind ? child : nullptr;
}

// --- Frames ---------------------------------------------------------------------------------------

void RoomChatPages::onReceiveChatMsg(const QVariantMap& frame)
{
    if (frame.value(QStringLiteral("chatType")).toInt() == kPrivateChatType) {
        privatePage_->addChatMessage(frame);
        setNewPrivateMsgCount();
    } else {
        if (publicPage_) // none while the first visit's guide shows
            publicPage_->addChatMessage(frame);
    }
}

void RoomChatPages::onReceivePrivateChatMsg(const QVariantMap& frame)
{
    const QVariantList list = frame.value(QStringLiteral("l")).toList();
    // The answer to the private history screen's request is its page, not new lines.
    if (ChildViewControllerDelegate* child = listChild(ChildScreenKind::PrivateChatHistory);
        callOptional(child, [&](ChildViewControllerDelegate& c) { c.refreshWithNewArray(list); }))
        return;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const QVariantMap line = JSONValue(it->toString()).toMap();
        if (line.value(QStringLiteral("MsgTag")).toInt() == RoomMsgTag::kChat)
            onReceiveChatMsg(line);
    }
    if (list.isEmpty())
        return;
    if (context()) {
        LuvoWebEntryPoints* web = context()->screenContext().web;
        if (const std::shared_ptr<MeInfo> me = web ? web->userDetailInfo() : nullptr)
            me->msgTotalCount = std::max(0, me->msgTotalCount - int(list.size()));
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kUserMessageChangedNotification));
    center.post(QString::fromLatin1(kChangePlistMsgCountNotification),
                {{QStringLiteral("roomId"), context()->roomId()}});
}

void RoomChatPages::onReceiveChatHistoryMsg(const QVariantMap& frame)
{
    const QVariantList list = frame.value(QStringLiteral("l")).toList();
    ChildViewControllerDelegate* child = listChild(ChildScreenKind::PublicChatHistory);
    callOptional(child, [&](ChildViewControllerDelegate& c) { c.refreshWithNewArray(list); });
}

void RoomChatPages::onReceiveNewPrivateChatCountMsg(const QVariantMap&)
{
    context()->sendMsg(RoomFrames::newPrivateChat());
}

void RoomChatPages::onReceiveSystemMsg(const QVariantMap& frame)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addSystemMessageAndAddition(frame.value(QStringLiteral("content")).toString());
}

void RoomChatPages::onReceiveSubtitle(const QVariantMap& frame)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addSubtitleMessage(frame);
}

void RoomChatPages::onReceiveSystemAlertMsg(const QVariantMap& frame)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addSystemAlertMessage(frame);
}

void RoomChatPages::onReceiveLoginNoticeMsg(const QVariantMap& frame)
{
    RoomContext& room = *context();
    if (room.state().liveChatMode)
        return;
    const QVariant notice = frame.value(QStringLiteral("a"));
    // Every value of the line must be there: without the text or the host's name there is no line.
    if (notice.typeId() != QMetaType::QString || nickName().isEmpty()) {
        LUVO_LOG(QStringLiteral("login notice without its text or the host's name: skipped"));
        return;
    }
    QVariantMap line{{QStringLiteral("sUserId"), room.roomId()},
                     {QStringLiteral("sNickname"), nickName()},
                     {QStringLiteral("content"), notice.toString()}};
    if (room.roomMode() != 0) {
        if (publicPage_) // none while the first visit's guide shows
            publicPage_->addChatMessage(line);
        return;
    }
    line.insert(QStringLiteral("dUserId"), currentUserCredentials().userId);
    privatePage_->addChatMessage(line);
    setNewPrivateMsgCount();
}

void RoomChatPages::onReceiveRoomNoticeMsg(const QVariantMap& frame)
{
    if (QWidget* old = viewWithTag(infoView_, kNoticeLabelTag); old && old != infoView_)
        delete old;
    // A long announcement scrolls: it rests 5 s, then moves through in 10 s, its ends faded.
    auto* label = new MarqueeLabel(kNoticeLabelFrame);
    label->setObjectName(QStringLiteral("roomNoticeLabel"));
    setViewTag(label, kNoticeLabelTag);
    label->setTextColor(kLabelText);
    QFont font = label->font();
    font.setPixelSize(kFontSize);
    label->setFont(font);
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFadeLength(kNoticeFadeLength);
    label->setAnimationDelay(kNoticePauseMs);
    label->setScrollDuration(kNoticeScrollMs);
    const QVariant content = frame.value(QStringLiteral("noticeContent"));
    const QString text = content.typeId() == QMetaType::QString ? content.toString() : QString();
    label->setText(text.isEmpty() ? localizedString(QStringLiteral("No announcement")) : text);
    addSubview(infoView_, label);
}

void RoomChatPages::onReceivePromptMsg(const QVariantMap& frame)
{
    if (!frame.contains(QStringLiteral("content")))
        return;
    const QString content = frame.value(QStringLiteral("content")).toString();
    if (!callOptional(childDelegate(), [&](ChildViewControllerDelegate& c) { c.receiveMessage(content); }))
        context()->toast(content);
}

// --- Lines the room's other frames write -----------------------------------------------------------

void RoomChatPages::onChatNote()
{
    const RoomState::ChatNote& note = context()->state().chatNote;
    switch (note.kind) {
    case RoomState::ChatNote::Kind::Welcome: addWelcomeLines(); break;
    case RoomState::ChatNote::Kind::Kick: addKickMessage(note.who, note.by, note.minutes); break;
    case RoomState::ChatNote::Kind::Silence: addSilenceMessage(note.who, note.by); break;
    }
}

void RoomChatPages::addWelcomeLines()
{
    // Once on the pages: a room that logs in again over the lines it kept does not greet twice.
    if (welcomed_)
        return;
    welcomed_ = publicPage_ != nullptr;
    const bool loggedIn = context() && context()->screenContext().isLoggedIn();
    if (loggedIn && context()->state().liveChatMode) {
        context()->events().chat.liveChatWarningAsked.post();
        addSystemMessage(localizedString(QStringLiteral("System Message: call friends")), false);
    } else if (loggedIn) {
        addSystemMessage(localizedString(QStringLiteral("System Message: welcome, charge")), false);
        addSystemMessage(localizedString(QStringLiteral("System Message: share")), false);
    } else {
        addSystemMessage(localizedString(QStringLiteral("System Message: welcome, not logined")), false);
        addSystemMessage(localizedString(QStringLiteral("The anchor whispers to you: log in to chat with me")), true);
        setNewPrivateMsgCount();
    }
}

void RoomChatPages::addSystemMessage(const QString& text, bool isPrivate)
{
    if (RoomChatPage* page = isPrivate ? privatePage_.get() : publicPage_.get())
        page->addSystemMessageAndAddition(text);
}

void RoomChatPages::addGiftMessage(const QVariantMap& frame, const QString& icon)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addGiftMessageIcon(frame, icon);
}

void RoomChatPages::addAwardMessage(const QVariantMap& frame)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addAwardMessage(frame);
}

void RoomChatPages::addUserInMessage(const QVariantMap& frame)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addUserInMessage(frame);
}

void RoomChatPages::addLuckyStarMessage(const QVariantMap& frame, const QString& icon)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addLuckyStarMessageIcon(frame, icon);
}

void RoomChatPages::addKickMessage(const ChatPerson& kicked, const ChatPerson& by, int minutes)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addKickMessageByWithTime(kicked, by, minutes);
}

void RoomChatPages::addSilenceMessage(const ChatPerson& silenced, const ChatPerson& by)
{
    if (publicPage_) // none while the first visit's guide shows
        publicPage_->addSilenceMessageBy(silenced, by);
}

// --- History screens and page taps ----------------------------------------------------------------

void RoomChatPages::setChildDelegate(ChildViewControllerDelegate* child)
{
    if (RoomContext* room = context())
        room->setChildScreen(child);
}

ChildViewControllerDelegate* RoomChatPages::childDelegate() const
{
    RoomContext* room = context();
    return room ? room->childScreen() : nullptr;
}

void RoomChatPages::sendGetPrivateChatMsgWithCount(double time, int count)
{
    context()->sendMsg(RoomFrames::privateChatHistory(time, count));
}

void RoomChatPages::sendGetPublicChatMsgWithCount(double time, int count)
{
    context()->sendMsg(RoomFrames::publicChatHistory(time, count));
}

void RoomChatPages::sendDelPrivateChatMsg()
{
    context()->sendMsg(RoomFrames::delPrivateChat());
}

QString RoomChatPages::nickName() const
{
    RoomContext* room = context();
    return room ? room->state().nickName : QString();
}

void RoomChatPages::onChatHistoryBtnClicked()
{
    pushHistory(false);
}

void RoomChatPages::onPrivateChatHistoryBtnClicked()
{
    pushHistory(true);
}

void RoomChatPages::pushHistory(bool isPrivate)
{
    if (!context() || !makeHistory_ || !context()->events().chat.historyPushAsked.isHeard())
        return;
    const bool hdMode = !isPrivate && context()->roomMode() > 0;
    context()->events().chat.historyPushAsked.post(makeHistory_(*this, isPrivate, hdMode));
}

void RoomChatPages::showNameCard(int userId)
{
    if (LuvoEntryPoints* app = context() ? context()->screenContext().app : nullptr)
        app->showNameCard(userId);
}

void RoomChatPages::sendGiftAndName(int userId, const QString& nickname)
{
    if (context())
        context()->events().audience.giftToAsked.post(userId, nickname);
}

void RoomChatPages::chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate)
{
    if (context())
        context()->events().audience.chatToAsked.post(userId, nickname, isPrivate);
}

void RoomChatPages::onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys)
{
    if (context())
        context()->events().audience.userMenuAsked.post(userId, nickname, isMys);
}

void RoomChatPages::onEventClicked(int event)
{
    if (context())
        context()->events().chat.chatLinkTapped.post(event);
}
