#include "Luvo/GroupChat/LuvoGroupChatDataSource.h"

#include "Luvo/CommonTools/LuvoTools.h"

LuvoGroupChatDataSource::LuvoGroupChatDataSource(int groupId, LuvoXMPPManager* manager, QObject* parent)
    : QObject(parent), groupId_(groupId), manager_(manager)
{
    LuvoXMPPManager* service = manager_;
    service->messages().events().didFetchChatMsg.subscribe(this, &LuvoGroupChatDataSource::xmppManagerDidFetchChatMsg);
    service->messages().events().didReceiveIncomingChatMsg.subscribe(
        this, &LuvoGroupChatDataSource::xmppManagerDidReceiveIncomingChatMsg);
    service->events().didReceiveErrorMsgCode.subscribe(
        this, [this](const QString& msgId, int code) { xmppManagerDidReceiveErrorMsgCode(msgId, code); });
    service->information().events().didFetchMemberDetailInfo.subscribe(
        this, &LuvoGroupChatDataSource::xmppManagerDidFetchMemberDetailInfo);
    service->information().events().didReceiveChangeGroupMemberNicknameMsg.subscribe(
        this, &LuvoGroupChatDataSource::xmppManagerDidReceiveChangeGroupMemberNicknameMsg);
    service->events().didEnterGroup.subscribe(this, &LuvoGroupChatDataSource::xmppManagerDidEnterGroup);
    service->events().didReceiveKickedGroupMsg.subscribe(this,
                                                         &LuvoGroupChatDataSource::xmppManagerDidReceiveKickedGroupMsg);
    service->events().didReceiveDestroyGroupMsg.subscribe(
        this, &LuvoGroupChatDataSource::xmppManagerDidReceiveDestroyGroupMsg);
    service->membership().events().didDestroyGroupMsg.subscribe(
        this, &LuvoGroupChatDataSource::xmppManagerDidDestroyGroupMsg);
    service->membership().events().didQuitGroupMsg.subscribe(this,
                                                             &LuvoGroupChatDataSource::xmppManagerDidQuitGroupMsg);
}

LuvoGroupChatDataSource::~LuvoGroupChatDataSource()
{
    cancelPageTimeout();
    manager_->unsubscribe(this);
}

// ---- History pages ------------------------------------------------------------------------------------

void LuvoGroupChatDataSource::fetchPage(double seconds)
{
    cancelPageTimeout();
    pageTimeout_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        kPageTimeoutSeconds, this, &LuvoGroupChatDataSource::onPageTimer, QVariant(seconds == 0), false);
    manager_->messages().fetchMessageFromGroupSince(groupId_, seconds * 1000);
}

void LuvoGroupChatDataSource::cancelPageTimeout()
{
    if (pageTimeout_)
        pageTimeout_->invalidate();
    pageTimeout_.reset();
}

void LuvoGroupChatDataSource::onPageTimer(ScheduledTimer& timer)
{
    const bool first = timer.userInfo().toBool();
    cancelPageTimeout();
    if (onPageTimeout)
        onPageTimeout(first);
}

void LuvoGroupChatDataSource::xmppManagerDidFetchChatMsg(const QList<LuvoXMPPMessageObjectPtr>& messages)
{
    cancelPageTimeout();
    const bool first = pagesLoaded_ == 0;
    ++pagesLoaded_;
    if (onPage)
        onPage(messages, first);
}

// ---- Live -------------------------------------------------------------------------------------------------

void LuvoGroupChatDataSource::xmppManagerDidReceiveIncomingChatMsg(const LuvoXMPPMessageObjectPtr& message)
{
    if (!message || message->groupId != groupId_)
        return;
    if (message->notfetchedCount >= 1) {
        if (onGap)
            onGap();
        return;
    }
    if (onMessage)
        onMessage(message);
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveErrorMsgCode(const QString& msgId, int)
{
    if (onSendFailed)
        onSendFailed(msgId);
}

void LuvoGroupChatDataSource::xmppManagerDidFetchMemberDetailInfo(
    const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (msg && msg->member && onMember)
        onMember(*msg->member);
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveChangeGroupMemberNicknameMsg(
    const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& msg)
{
    if (msg && msg->groupID == groupId_ && onNickname)
        onNickname(msg->userId, msg->nickname);
}

void LuvoGroupChatDataSource::xmppManagerDidEnterGroup(const std::shared_ptr<LuvoXMPPEnteredGroupMsg>& msg)
{
    if (msg && msg->groupID == groupId_ && msg->unreadMsgCount <= 1 && onEntered)
        onEntered();
}

// ---- The group's end ----------------------------------------------------------------------------------------

void LuvoGroupChatDataSource::xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onGroupGone)
        onGroupGone(false);
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onGroupGone)
        onGroupGone(true);
}

void LuvoGroupChatDataSource::xmppManagerDidDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onGroupGone)
        onGroupGone(true);
}

void LuvoGroupChatDataSource::xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onQuitted)
        onQuitted();
}
