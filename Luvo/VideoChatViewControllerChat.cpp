// The normal room's chat: its two chat pages, the chat and notice frames, the history screens it
// opens over itself and what their pages report.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoWebEntryPoints.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "Luvo/RoomFeature/RoomFeature.h"
#include "Luvo/RoomFrameHandlers.h"

#include "platform/diagnostics.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/marquee_label.h"
#include "platform/uikit/navigation_controller.h"

#include <tuple>

namespace {

const QRectF kNoticeLabelFrame(36, 46, 250, 15);
constexpr int kNoticeLabelTag = 123;
constexpr qreal kNoticeFadeLength = 10;
constexpr qint64 kNoticePauseMs = 5'000;
constexpr qint64 kNoticeScrollMs = 10'000;
constexpr int kPrivateChatType = 2;

} // namespace

void VideoChatViewController::onInitWebViewCompleted(WebView*)
{
    if (++chatPagesLoaded_ != 2)
        return;
    chatWebView_->moreBtn()->addTarget(this, [this](Button*) { onChatHistoryBtnClicked(); });
    privateChatWebView_->moreBtn()->addTarget(this, [this](Button*) { onPrivateChatHistoryBtnClicked(); });
    joinWhenReady();
}

void VideoChatViewController::registerChatHandlers()
{
    RoomFrameDispatcher& frames = channel().dispatcher();
    const auto on = [&](int tag, void (VideoChatViewController::*handler)(const QVariantMap&)) {
        frames.onTag(this, tag, [this, handler](int, const QVariantMap& frame) { (this->*handler)(frame); });
    };
    on(RoomMsgTag::kChat, &VideoChatViewController::onReceiveChatMsg);
    on(RoomMsgTag::kPrivateChat, &VideoChatViewController::onReceivePrivateChatMsg);
    on(RoomMsgTag::kPublicChatHistory, &VideoChatViewController::onReceiveChatHistoryMsg);
    on(RoomMsgTag::kNewPrivateChatCount, &VideoChatViewController::onReceiveNewPrivateChatCountMsg);
    on(RoomMsgTag::kSystemMsg, &VideoChatViewController::onReceiveSystemMsg);
    on(RoomMsgTag::kSystemAlert, &VideoChatViewController::onReceiveSystemAlertMsg);
    on(RoomMsgTag::kLoginNotice, &VideoChatViewController::onReceiveLoginNoticeMsg);
    on(RoomMsgTag::kRoomNotice, &VideoChatViewController::onReceiveRoomNoticeMsg);
    on(RoomMsgTag::kPrompt, &VideoChatViewController::onReceivePromptMsg);
}

void VideoChatViewController::setPrivateChatShowing(bool showing)
{
    privateChatShowing_ = showing;
    chatWebView_->setHidden(showing);
    privateChatWebView_->setHidden(!showing);
    if (showing)
        newPrivateMsgCount_ = 0;
}

void VideoChatViewController::setNewPrivateMsgCount()
{
    newPrivateMsgCount_ = privateChatShowing_ ? 0 : newPrivateMsgCount_ + 1;
    updatePrivateBadge();
}

void VideoChatViewController::resetUI()
{
    for (const std::shared_ptr<RoomFeature>& feature : features_)
        if (feature->context())
            feature->reset();
    if (!privateWebViewMgr_)
        return; // not loaded yet
    stopAnimations();
    onPublicChatBtnClicked();
    // The recipients are back to "Everyone" only (the frame handlers' reset).
    if (!roomState().msgToArray.isEmpty())
        bottomBar_->setRecipientName(roomState().msgToArray.first()->nickname);
    if (webViewMgr_)
        webViewMgr_->clear();
    privateWebViewMgr_->clear();
    newPrivateMsgCount_ = 0;
}

ChildViewControllerDelegate* VideoChatViewController::listChild(ChildScreenKind kind) const
{
    ChildViewControllerDelegate* child = childDelegate_.get();
    return child && child->childScreenKind() == kind ? child : nullptr;
}

// --- Frames ---------------------------------------------------------------------------------------

void VideoChatViewController::onReceiveChatMsg(const QVariantMap& frame)
{
    if (frame.value(QStringLiteral("chatType")).toInt() == kPrivateChatType) {
        privateWebViewMgr_->addChatMessage(frame);
        setNewPrivateMsgCount();
    } else {
        if (webViewMgr_) // none while the first visit's guide shows
            webViewMgr_->addChatMessage(frame);
    }
}

void VideoChatViewController::onReceivePrivateChatMsg(const QVariantMap& frame)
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
    if (LuvoWebEntryPoints* app = LuvoWebEntryPoints::shared()) {
        if (const std::shared_ptr<MeInfo> me = app->userDetailInfo())
            me->msgTotalCount = std::max(0, me->msgTotalCount - int(list.size()));
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kUserMessageChangedNotification));
    center.post(QString::fromLatin1(kChangePlistMsgCountNotification), {{QStringLiteral("roomId"), roomID()}});
}

void VideoChatViewController::onReceiveChatHistoryMsg(const QVariantMap& frame)
{
    const QVariantList list = frame.value(QStringLiteral("l")).toList();
    ChildViewControllerDelegate* child = listChild(ChildScreenKind::PublicChatHistory);
    callOptional(child, [&](ChildViewControllerDelegate& c) { c.refreshWithNewArray(list); });
}

void VideoChatViewController::onReceiveNewPrivateChatCountMsg(const QVariantMap&)
{
    sendMsg(RoomFrames::newPrivateChat());
}

void VideoChatViewController::onReceiveSystemMsg(const QVariantMap& frame)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addSystemMessageAndAddition(frame.value(QStringLiteral("content")).toString());
}

void VideoChatViewController::onReceiveSystemAlertMsg(const QVariantMap& frame)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addSystemAlertMessage(frame);
}

void VideoChatViewController::onReceiveLoginNoticeMsg(const QVariantMap& frame)
{
    if (isLiveChatMode_)
        return;
    const QVariant notice = frame.value(QStringLiteral("a"));
    // Every value of the line must be there: without the text or the host's name there is no line.
    if (notice.typeId() != QMetaType::QString || nickName().isEmpty()) {
        LUVO_LOG(QStringLiteral("login notice without its text or the host's name: skipped"));
        return;
    }
    QVariantMap line{{QStringLiteral("sUserId"), roomID()},
                     {QStringLiteral("sNickname"), nickName()},
                     {QStringLiteral("content"), notice.toString()}};
    if (roomMode() != 0) {
        if (webViewMgr_) // none while the first visit's guide shows
            webViewMgr_->addChatMessage(line);
        return;
    }
    line.insert(QStringLiteral("dUserId"), currentUserCredentials().userId);
    privateWebViewMgr_->addChatMessage(line);
    setNewPrivateMsgCount();
}

void VideoChatViewController::onReceiveRoomNoticeMsg(const QVariantMap& frame)
{
    if (QWidget* old = viewWithTag(userInfoView_, kNoticeLabelTag); old && old != userInfoView_)
        delete old;
    // A long announcement scrolls: it rests 5 s, then moves through in 10 s, its ends faded.
    auto* label = new MarqueeLabel(kNoticeLabelFrame);
    label->setObjectName(QStringLiteral("roomNoticeLabel"));
    setViewTag(label, kNoticeLabelTag);
    label->setTextColor(QColor::fromRgbF(0.45, 0.45, 0.45, 1.0));
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFadeLength(kNoticeFadeLength);
    label->setAnimationDelay(kNoticePauseMs);
    label->setScrollDuration(kNoticeScrollMs);
    const QVariant content = frame.value(QStringLiteral("noticeContent"));
    const QString text = content.typeId() == QMetaType::QString ? content.toString() : QString();
    label->setText(text.isEmpty() ? localizedString(QStringLiteral("No announcement")) : text);
    addSubview(userInfoView_, label);
}

void VideoChatViewController::onReceivePromptMsg(const QVariantMap& frame)
{
    if (!frame.contains(QStringLiteral("content")))
        return;
    const QString content = frame.value(QStringLiteral("content")).toString();
    if (!callOptional(childDelegate_.get(), [&](ChildViewControllerDelegate& c) { c.receiveMessage(content); }))
        showToastView(content);
}

// --- Lines the room's other frames write -----------------------------------------------------------

void VideoChatViewController::addSystemMessage(const QString& text, bool isPrivate)
{
    if (ChatWebViewManager* page = isPrivate ? privateWebViewMgr_ : webViewMgr_)
        page->addSystemMessageAndAddition(text);
}

void VideoChatViewController::addGiftMessage(const QVariantMap& frame, const QString& icon)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addGiftMessageIcon(frame, icon);
}

void VideoChatViewController::addAwardMessage(const QVariantMap& frame)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addAwardMessage(frame);
}

void VideoChatViewController::addUserInMessage(const QVariantMap& frame)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addUserInMessage(frame);
}

void VideoChatViewController::addLuckyStarMessage(const QVariantMap& frame, const QString& icon)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addLuckyStarMessageIcon(frame, icon);
}

void VideoChatViewController::addKickMessage(const ChatPerson& kicked, const ChatPerson& by, int minutes)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addKickMessageByWithTime(kicked, by, minutes);
}

void VideoChatViewController::addSilenceMessage(const ChatPerson& silenced, const ChatPerson& by)
{
    if (webViewMgr_) // none while the first visit's guide shows
        webViewMgr_->addSilenceMessageBy(silenced, by);
}

// --- History screens and page taps ----------------------------------------------------------------

void VideoChatViewController::sendGetPrivateChatMsgWithCount(double time, int count)
{
    sendMsg(RoomFrames::privateChatHistory(time, count));
}

void VideoChatViewController::sendGetPublicChatMsgWithCount(double time, int count)
{
    sendMsg(RoomFrames::publicChatHistory(time, count));
}

void VideoChatViewController::sendDelPrivateChatMsg()
{
    sendMsg(RoomFrames::delPrivateChat());
}

void VideoChatViewController::onChatHistoryBtnClicked()
{
    auto* history = new LuvoChatHistoryViewController;
    history->setBHDMode(roomMode() > 0);
    history->setParentRoom(this);
    if (NavigationController* nav = appDelegate() ? appDelegate()->navController() : navigationController())
        nav->pushViewController(history, true);
}

void VideoChatViewController::onPrivateChatHistoryBtnClicked()
{
    auto* history = new LuvoChatHistoryViewController;
    history->setBPrivate(true);
    history->setParentRoom(this);
    if (NavigationController* nav = appDelegate() ? appDelegate()->navController() : navigationController())
        nav->pushViewController(history, true);
}

void VideoChatViewController::showNameCard(int userId)
{
    if (LuvoEntryPoints* app = LuvoEntryPoints::shared())
        app->showNameCard(userId);
}

void VideoChatViewController::onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys)
{
    showRoomMenu(userId, nickname, isMys);
}

void VideoChatViewController::onEventClicked(int event)
{
    onChatLinkClicked(event);
}
