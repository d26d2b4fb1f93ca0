#include "Luvo/GroupChat/LuvoGroupChatDataSource.h"

#include "Luvo/CommonTools/LuvoTools.h"

LuvoGroupChatDataSource::LuvoGroupChatDataSource(int groupId, LuvoXMPPManager* manager, QObject* parent)
    : QObject(parent), groupId_(groupId), manager_(manager)
{
    manager_->addDelegate(this);
}

LuvoGroupChatDataSource::~LuvoGroupChatDataSource()
{
    cancelPageTimeout();
    manager_->removeDelegate(this);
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

void LuvoGroupChatDataSource::xmppManagerDidFetchChatMsg(LuvoXMPPManager*,
                                                         const QList<LuvoXMPPMessageObjectPtr>& messages)
{
    cancelPageTimeout();
    const bool first = pagesLoaded_ == 0;
    ++pagesLoaded_;
    if (onPage)
        onPage(messages, first);
}

// ---- Live -------------------------------------------------------------------------------------------------

void LuvoGroupChatDataSource::xmppManagerDidReceiveIncomingChatMsg(LuvoXMPPManager*,
                                                                   const LuvoXMPPMessageObjectPtr& message)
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

void LuvoGroupChatDataSource::xmppManagerDidReceiveErrorMsgCode(LuvoXMPPManager*, const QString& msgId, int)
{
    if (onSendFailed)
        onSendFailed(msgId);
}

void LuvoGroupChatDataSource::xmppManagerDidFetchMemberDetailInfo(
    LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (msg && msg->member && onMember)
        onMember(*msg->member);
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveChangeGroupMemberNicknameMsg(
    LuvoXMPPManager*, const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& msg)
{
    if (msg && msg->groupID == groupId_ && onNickname)
        onNickname(msg->userId, msg->nickname);
}

void LuvoGroupChatDataSource::xmppManagerDidEnterGroup(LuvoXMPPManager*,
                                                       const std::shared_ptr<LuvoXMPPEnteredGroupMsg>& msg)
{
    if (msg && msg->groupID == groupId_ && msg->unreadMsgCount <= 1 && onEntered)
        onEntered();
}

// ---- The group's end ----------------------------------------------------------------------------------------

void LuvoGroupChatDataSource::xmppManagerDidReceiveKickedGroupMsg(LuvoXMPPManager*,
                                                                  const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onGroupGone)
        onGroupGone(false);
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager*,
                                                                   const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onGroupGone)
        onGroupGone(true);
}

void LuvoGroupChatDataSource::xmppManagerDidDestroyGroupMsg(LuvoXMPPManager*,
                                                            const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onGroupGone)
        onGroupGone(true);
}

void LuvoGroupChatDataSource::xmppManagerDidQuitGroupMsg(LuvoXMPPManager*,
                                                         const std::shared_ptr<LuvoXMPPQuittedGroupMsg>& msg)
{
    if (msg && mine(msg->groupID) && onQuitted)
        onQuitted();
}
