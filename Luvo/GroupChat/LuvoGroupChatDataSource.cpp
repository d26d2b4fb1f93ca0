#include "Luvo/GroupChat/LuvoGroupChatDataSource.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include "platform/clock.h"

#include <QSet>

namespace {

// A picture another member names is fetched (and offered full-screen) only from a media host.
QString mediaHostOnly(const QString& url)
{
    return LuvoTools::isMediaHostUrl(url) ? url : QString();
}

} // namespace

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
    for (const LuvoXMPPMessageObjectPtr& message : messages)
        addRowForMessage(message, false);
    if (onPage)
        onPage(int(messages.size()), first);
}

// ---- Messages to rows ---------------------------------------------------------------------------------

QSizeF LuvoGroupChatDataSource::thumbSizeForPicture(const QSizeF& original)
{
    const QSizeF fitted = ImageTools::fitSizeForBoundSizeToOriginalSize(QSizeF(240, 240), original);
    return (fitted / 2).expandedTo(QSizeF(68, 58));
}

void LuvoGroupChatDataSource::addRowForMessage(const LuvoXMPPMessageObjectPtr& message, bool live)
{
    if (!message)
        return;
    const double time = message->timestamp / 1000;
    const int user = message->userId;
    const bool mine = user == JyBaseChatRecord::currentUserId();
    const uint type = message->msgType();
    if (mine && live && type >= 21 && type <= 24) {
        // The server's echo of an own message: the pending row takes the server's time.
        rows_->onSendingFinishedTheRecordTheResult(message->msgId(), nullptr, time);
        return;
    }
    JyChatRows& rows = *rows_;
    JyChatRecordPtr record;
    switch (type) {
    case 10: record = rows.addSystemMessageAndTimeAndUserId(message, time, user); break;
    case 21:
        record = mine ? JyChatRecordPtr(rows.addMyTextAndTimeAndSendingAnimation(message->text(), time, false))
                      : JyChatRecordPtr(rows.addSomeoneTextAndTimeAndUserID(message->text(), time, user));
        break;
    case 22: {
        const QSizeF thumb = thumbSizeForPicture(message->originalSize());
        record =
            mine ? JyChatRecordPtr(rows.addMyImageUrlAndThumbUrlAndThumbnailAndThumbSizeAndTimeAndSendingAnimation(
                       message->originalUrl(), message->thumbUrl(), nullptr, thumb, time, false))
                 : JyChatRecordPtr(rows.addSomeoneImageUrlAndThumbUrlAndThumbSizeAndTimeAndUserID(
                       mediaHostOnly(message->originalUrl()), mediaHostOnly(message->thumbUrl()), thumb, time, user));
        break;
    }
    case 23:
        record = mine ? JyChatRecordPtr(rows.addMyVoiceAndRemoteUrlWithDurationAndTimeAndSendingAnimation(
                            QString(), message->audioUrl(), message->duration(), time, false))
                      : JyChatRecordPtr(rows.addSomeoneVoiceAndDruationAndTimeAndUserIDAndMsgObj(
                            message->audioUrl(), message->duration(), time, user, message));
        break;
    case 24: {
        // The pack's own copy when there is one; otherwise the address, while the copy comes.
        const LuvoEmojObjectPtr gif = LuvoEmojManager::sharedInstance()->emojNameAndFacePackIdAndServerUrl(
            message->getGifName(), message->getFacePackId(), message->originalUrl());
        record = rows.addGifAndFacePackIdAndGifUrlAndSizeUserIdAndTimeAndIsMine(
            message->getGifName(), message->getFacePackId(),
            gif->emojGifLocalPath.isEmpty() ? message->originalUrl() : gif->emojGifLocalPath, message->originalSize(),
            mine ? JyBaseChatRecord::currentUserId() : user, time, mine);
        break;
    }
    default: return;
    }
    if (!record)
        return;
    record->setMsgID(message->msgId());
    // Each line brings its member's profile: the one held while it is fresh, else the server's, so
    // a rename shows on the member's lines once the server's freshness interval has passed.
    if (!mine || type == 10)
        manager_->information().fetchMemberDetailInfo(user);
}

// ---- Own sends ----------------------------------------------------------------------------------------

std::shared_ptr<JyMyTextRecord> LuvoGroupChatDataSource::sendText(const QString& network)
{
    std::shared_ptr<JyMyTextRecord> record = rows_->addMyTextAndTimeAndSendingAnimation(network, 0, true);
    // Held by the task, not by this object: a text sent just before the screen goes still goes out.
    std::weak_ptr<JyChatRows> rows = rows_;
    const int group = groupId_;
    LuvoXMPPManager* manager = manager_;
    Clock::after(kTextSendDelayMs, nullptr, [record, rows, group, manager, network] {
        record->setMsgID(manager->messages().sendTextMessageToGroup(network, group));
        if (const std::shared_ptr<JyChatRows> held = rows.lock())
            held->startMonitor(record);
    });
    return record;
}

std::shared_ptr<JyMyTextRecord> LuvoGroupChatDataSource::resendText(const std::shared_ptr<JyTextRecord>& old)
{
    if (!old)
        return nullptr;
    rows_->removeRecord(old);
    const QString network = old->strTextNetwork();
    auto record = rows_->addMyTextAndTimeAndSendingAnimation(network, old->timeStamp(), true);
    record->setMsgID(manager_->messages().sendTextMessageToGroup(network, groupId_));
    rows_->startMonitor(record);
    return record;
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
    addRowForMessage(message, true);
    // Whatever arrives within a frame shows together, below the rows on screen.
    emit rows_->recordsArrived();
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveErrorMsgCode(const QString& msgId, int)
{
    if (rows_->onSendingFinishedTheRecordTheResult(msgId, nullptr, 0))
        emit rows_->recordsChanged();
}

void LuvoGroupChatDataSource::xmppManagerDidFetchMemberDetailInfo(
    const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (msg && msg->member)
        rows_->padMemberInGroup(*msg->member, groupId_);
}

void LuvoGroupChatDataSource::refreshMembersFromService()
{
    QSet<int> members;
    for (const JyChatRecordPtr& record : rows_->allRecords())
        if (record->eStatus() == JyChatStatusSomeone)
            members.insert(record->userId());
    for (int user : members)
        if (const LuvoXMPPMemberObjPtr known = manager_->information().cachedMember(user))
            rows_->padMemberInGroup(*known, groupId_);
}

void LuvoGroupChatDataSource::xmppManagerDidReceiveChangeGroupMemberNicknameMsg(
    const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& msg)
{
    if (msg && msg->groupID == groupId_)
        rows_->userIDChangedNickNameTo(msg->userId, msg->nickname);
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
