/*
 * Keeps the list of join applications in step with the group chat service. Requests go out through
 * the service singleton and their results return as events, which other screens' requests can
 * raise too. So askedPage_ and waiting_ record what this object asked for, and page or answer
 * events that match neither are dropped. Applicant details are fetched separately for each row and
 * filled in when they arrive. After each change the owner is told through its callbacks, each of
 * which may be left unset.
 */
#include "Luvo/Setting/LuvoGroupDynamicDataSource.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

// Fetched pages, applicant details, newly arrived applications and the four outcomes of an answer
// come from different parts of the service, so each part is subscribed to separately.
LuvoGroupDynamicDataSource::LuvoGroupDynamicDataSource(QObject* parent) : QObject(parent)
{
    LuvoXMPPManager* service = LuvoXMPPManager::sharedInstance();
    service->messages().events().didFetchApplyMsg.subscribe(this,
                                                            &LuvoGroupDynamicDataSource::xmppManagerDidFetchApplyMsg);
    service->information().events().didFetchMemberDetailInfo.subscribe(
        this, &LuvoGroupDynamicDataSource::xmppManagerDidFetchMemberDetailInfo);
    service->events().didReceiveApplyJoinGroupMsg.subscribe(
        this, &LuvoGroupDynamicDataSource::xmppManagerDidReceiveApplyJoinGroupMsg);
    service->membership().events().didApproveJoinGroupMsg.subscribe(
        this, &LuvoGroupDynamicDataSource::xmppManagerDidApproveJoinGroupMsg);
    service->membership().events().didNotApproveJoinGroupMsg.subscribe(
        this, &LuvoGroupDynamicDataSource::xmppManagerDidNotApproveJoinGroupMsg);
    service->membership().events().didDenyJoinGroupMsg.subscribe(
        this, &LuvoGroupDynamicDataSource::xmppManagerDidDenyJoinGroupMsg);
    service->membership().events().didNotDenyJoinGroupMsg.subscribe(
        this, &LuvoGroupDynamicDataSource::xmppManagerDidNotDenyJoinGroupMsg);
}

LuvoGroupDynamicDataSource::~LuvoGroupDynamicDataSource()
{
    // Ends the subscriptions made in the constructor; otherwise the service could call into a
    // destroyed object.
    LuvoXMPPManager::sharedInstance()->unsubscribe(this);
}

bool LuvoGroupDynamicDataSource::isWaiting(int row) const
{
    if (row < 0 || row >= messageListArray_.size())
        return false;
    const auto& obj = messageListArray_.at(row).obj;
    // Looked up by group and applicant instead of row number, so the result stays right when rows
    // move or the list is fetched again.
    return waiting_.contains({obj->groupId, obj->userId});
}

int LuvoGroupDynamicDataSource::rowOf(int groupId, int applicant) const
{
    // A linear search; the same user may apply to several groups, so both ids must match.
    for (int i = 0; i < messageListArray_.size(); ++i) {
        const auto& obj = messageListArray_.at(i).obj;
        if (obj->groupId == groupId && obj->userId == applicant)
            return i;
    }
    return -1;
}

bool LuvoGroupDynamicDataSource::fetchPage(bool fromStart)
{
    // A page under way blocks even a restart. A restart does ignore bHasMore_, so a list that had
    // reached its end can be refreshed.
    if (askedPage_ != 0 || (!fromStart && !bHasMore_))
        return false;
    if (fromStart)
        curPage_ = 0;
    // Recorded before the call, as a reply is accepted only while askedPage_ is set. curPage_
    // moves on only when the page arrives: at 2, page 3 is asked and curPage_ stays 2 until the
    // reply.
    askedPage_ = curPage_ + 1;
    LuvoXMPPManager::sharedInstance()->fetchJoinGroupApplications(askedPage_);
    return true;
}

void LuvoGroupDynamicDataSource::xmppManagerDidFetchApplyMsg(
    const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>& rows)
{
    if (askedPage_ == 0)
        return; // another screen's page
    const bool first = askedPage_ == 1;
    curPage_ = askedPage_;
    askedPage_ = 0;
    // Page 1 replaces the list and resets the service's unread count; later pages are added at the
    // end.
    if (first) {
        messageListArray_.clear();
        LuvoXMPPManager::sharedInstance()->resetUnreadApplictionCount();
    }
    if (!rows) {
        bHasMore_ = false;
    } else {
        // A full page suggests that more follow: 20 rows keep it true, 19 end it. With exactly 40
        // applications a third, empty page is asked before the end is known.
        bHasMore_ = rows->size() >= kPageSize;
        for (const LuvoXMPPApplyMessageObjectPtr& application : *rows) {
            if (!application)
                continue;
            // The row is added before its details are asked for, so that the reply finds it. Until
            // then the picture address is empty and the gender "-1".
            messageListArray_.append({application, QString(), QStringLiteral("-1"), application->userId});
            LuvoXMPPManager::sharedInstance()->fetchMemberDetailInfo(application->userId);
        }
    }
    if (onPageReply)
        onPageReply();
    if (onRowsChanged)
        onRowsChanged();
}

void LuvoGroupDynamicDataSource::xmppManagerDidFetchMemberDetailInfo(
    const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg)
{
    if (!msg || !msg->member)
        return;
    bool changed = false;
    // Goes through all rows without stopping at the first, because one user can have applied to
    // several groups.
    for (LuvoApplicationRow& row : messageListArray_) {
        if (row.userId != msg->member->userid)
            continue;
        // An empty address doesn't overwrite a picture that is already known.
        if (!msg->member->pp_128.isEmpty())
            row.pp_128 = msg->member->pp_128;
        row.gender = QString::number(msg->member->gender);
        changed = true;
    }
    if (changed && onRowsChanged)
        onRowsChanged();
}

void LuvoGroupDynamicDataSource::xmppManagerDidReceiveApplyJoinGroupMsg(const LuvoXMPPApplyJoinGroupMsgPtr&)
{
    // Clears the page under way, since fetchPage would otherwise refuse, and then starts again
    // from page 1 to bring in the new application.
    askedPage_ = 0;
    fetchPage(true);
}

bool LuvoGroupDynamicDataSource::ask(int row, bool approve)
{
    if (row < 0 || row >= messageListArray_.size() || isWaiting(row))
        return false;
    const LuvoApplicationRow& item = messageListArray_.at(row);
    // Only state 0 is still open; agreed or ignored applications can't be answered again.
    if (item.obj->state != 0)
        return false;
    auto apply = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>();
    apply->groupID = item.obj->groupId;
    apply->groupName = item.obj->groupName;
    apply->applicationID = item.userId;
    apply->nickname = item.obj->nickName;
    apply->desc = item.obj->desc;
    apply->date = item.obj->date;
    // Entered before the service is called, because answered drops any reply that has no entry
    // here.
    waiting_.insert({apply->groupID, apply->applicationID}, approve);
    if (approve)
        LuvoXMPPManager::sharedInstance()->membership().approveJoinGroup(apply);
    else
        LuvoXMPPManager::sharedInstance()->membership().denyJoinGroup(apply);
    return true;
}

bool LuvoGroupDynamicDataSource::approve(int row)
{
    return ask(row, true);
}

bool LuvoGroupDynamicDataSource::deny(int row)
{
    return ask(row, false);
}

// Common end of all four outcomes; the success handlers pass code 0, the error handlers the
// service's code.
void LuvoGroupDynamicDataSource::answered(int groupId, int applicant, bool approve, int code)
{
    const auto found = waiting_.find({groupId, applicant});
    // The kind of answer must match too: a reply to an approval doesn't settle a pending denial
    // for the same pair.
    if (found == waiting_.end() || found.value() != approve)
        return; // not ours: another screen asked
    waiting_.erase(found);
    const int row = rowOf(groupId, applicant);
    // The new state makes ask refuse this row from now on. After a failure it stays 0, so the
    // owner can try again.
    if (row >= 0 && code == 0)
        messageListArray_[row].obj->state = approve ? kStateAgreed : kStateIgnored;
    // Reported even when the row has gone, with -1, so that the screen can still end its loading
    // view.
    if (onAnswered)
        onAnswered(row, approve, code);
}

void LuvoGroupDynamicDataSource::xmppManagerDidApproveJoinGroupMsg(
    const std::shared_ptr<LuvoXMPPApprovedJoinGroupMsg>& msg)
{
    if (msg)
        answered(msg->groupID, msg->applicationID, true, 0);
}

void LuvoGroupDynamicDataSource::xmppManagerDidNotApproveJoinGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    if (error)
        answered(error->groupID, error->applicationID, true, error->errorCode);
}

void LuvoGroupDynamicDataSource::xmppManagerDidDenyJoinGroupMsg(const std::shared_ptr<LuvoXMPPDeniedJoinGroupMsg>& msg)
{
    if (msg)
        answered(msg->groupID, msg->applicationID, false, 0);
}

void LuvoGroupDynamicDataSource::xmppManagerDidNotDenyJoinGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    if (error)
        answered(error->groupID, error->applicationID, false, error->errorCode);
}

void LuvoGroupDynamicDataSource::deleteApplication(int row)
{
    if (row < 0 || row >= messageListArray_.size())
        return;
    // The service gets the stored object first, while the list still holds it. Removal then moves
    // the later rows up by one, so row numbers kept from before no longer fit.
    LuvoXMPPManager::sharedInstance()->deleteApplication(messageListArray_.at(row).obj);
    messageListArray_.removeAt(row);
    if (onRowsChanged)
        onRowsChanged();
}

void LuvoGroupDynamicDataSource::deleteAllApplications()
{
    // Clears the service's store as well as the loaded pages. Requests still waiting stay in
    // waiting_, and their answers then come with row -1 unless the application is listed again.
    LuvoXMPPManager::sharedInstance()->deleteAllApplications();
    messageListArray_.clear();
    if (onRowsChanged)
        onRowsChanged();
}
