/*
 * Carries out the user's group membership: creating a group, applying to join, answering and
 * querying applications, quitting, kicking and destroying, plus a remembered list of groups. Each
 * action sends one request over the shared connection; its reply handler updates the store, the
 * manager's group list or the remembered records, and then mostly posts an event. The records live
 * in arrGroupRecords_ and are written whole to the user defaults under the current user's id.
 * checkGroupStatues compares them with the manager's group list and tries to enter the groups that
 * are missing, and a refused entry settles what became of such a group.
 */
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupMembership.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/user_defaults.h"

namespace {

// The raw text of the apply request spells this namespace out again, so a change here must be made
// there too.
const QString kGroupJoin = QStringLiteral("http://jabber.org/protocol/muc#groupjoin");
// Key of one dictionary for all users of this machine: user id as text, to a list of JSON texts,
// one per group.
const QString kRecordKey = QStringLiteral("LuvoXMPPUserDefault_GroupRecord");
// Reads the group's number from the user part of the reply's sender, so "1234@host" gives 1234. A
// user part that isn't a number gives 0, as toInt does.
int senderGroup(const XmlElementPtr& reply)
{
    return XmppJID::jidWithString(reply->attributeStringValue(QStringLiteral("from"))).user().toInt();
}

QString escaped(const QString& text)
{
    return XmlElement::escape(text);
}

// The query of a join request of kind `node` (join, ok, deny, query, quit).
XmlElementPtr joinQuery(const QString& node)
{
    auto query = XmlElement::element(QStringLiteral("query"), kGroupJoin);
    query->addAttribute(QStringLiteral("node"), node);
    return query;
}

// `element` with a reason child saying `word`, inside a query of `xmlns`.
XmlElementPtr queryWithReason(const QString& xmlns, const XmlElementPtr& element, const QString& word)
{
    // The reason goes inside the element, not beside it, and the caller's element is changed by
    // this. For a kick the result is a query holding an item, which in turn holds a reason saying
    // "kick".
    auto reason = XmlElement::element(QStringLiteral("reason"));
    reason->setStringValue(word);
    element->addChild(reason);
    auto query = XmlElement::element(QStringLiteral("query"), xmlns);
    query->addChild(element);
    return query;
}

} // namespace

LuvoXMPPGroupMembership::LuvoXMPPGroupMembership(LuvoXMPPConnection& connection, LuvoXMPPEvents& list,
                                                 LuvoXMPPManager& groups)
    : connection_(connection), list_(list), groups_(groups)
{}

LuvoXMPPCoreDataStorage& LuvoXMPPGroupMembership::storage() const
{
    // Asks the manager on each call instead of keeping the store, so the manager must have one by
    // the time a reply is handled.
    return *groups_.xmppStorage();
}

// Join, quit and application requests pass "get" even where they change something; kick and
// destroy pass "set".
XmlElementPtr LuvoXMPPGroupMembership::groupRequest(const QString& type, int groupId, const XmlElementPtr& query) const
{
    auto request = connection_.iq(type, LuvoXMPPHelper::groupJIDGenerator(groupId));
    request->addChild(query);
    return request;
}

// ---- Create and apply: raw-text requests ------------------------------------------------------------

void LuvoXMPPGroupMembership::createGroupAndGroupDescAndPortrait(const QString& name, const QString& desc,
                                                                 const QString& portrait)
{
    // The same id goes into the text and to sendIq, because a raw text request has to be matched
    // with its reply by that id.
    const QString elementId = XmppStream::generateUUID();
    // Only a null portrait gives the bare element; an empty but non-null one takes the other
    // branch and gives an element with empty text.
    const QString portraitPart = portrait.isNull() ? QStringLiteral("<portrait/>")
                                                   : QStringLiteral("<portrait>%1</portrait>").arg(escaped(portrait));
    // All six values go in through one arg call, which fills the places in a single pass. With
    // chained calls a group name containing "%5" would be taken for a place and replaced by the
    // description.
    const QString text =
        QStringLiteral("<iq type=\"get\" to=\"%1\" id=\"%2\" from=\"%3\"><unique "
                       "xmlns=\"http://jabber.org/protocol/muc#unique\"><name>%4</name><desc>%5</desc>%6</unique></iq>")
            .arg(escaped(LuvoXMPPHelper::groupAgentAddress()), elementId, escaped(connection_.myJID().full()),
                 escaped(name), escaped(desc), portraitPart);
    // The reply brings only the new group's address, so the entered texts wait in this object,
    // kept alive by the callback. It joins no list until the server has answered; on failure it is
    // simply dropped.
    auto group = std::make_shared<LuvoXMPPGroupObject>();
    group->name = name;
    group->desc = desc;
    group->portrait = portrait;
    connection_.sendIq(
        this, elementId, text, [this, group](const XmlElementPtr& reply) { handleCreateGroupResponse(reply, group); },
        LuvoXMPPEvents::failWith(events_.didNotCreateGroup));
}

void LuvoXMPPGroupMembership::handleCreateGroupResponse(const XmlElementPtr& reply, const LuvoXMPPGroupObjectPtr& group)
{
    // The number must be set first, since the group list, the record, the entry and the notice
    // below all go by it. The reply's text is the group's address: "1234@host" with line breaks
    // around it gives 1234.
    group->groupID = XmppJID::jidWithString(reply->stringValue().trimmed()).user().toInt();
    // The reply is addressed to the user who asked, so its "to" names the creator.
    group->createuserid = XmppJID::jidWithString(reply->attributeStringValue(QStringLiteral("to"))).user().toInt();
    group->status = 0;
    group->isOwner = true;
    auto created = makeXMPPMsg<LuvoXMPPCreatedGroupMsg>(reply, 1);
    created->group = group;
    groups_.addToGroupList(group, true);
    addGroupRecord(group);
    groups_.enterGroupWithMsgType(group->groupID, 1);
    events_.didCreateGroup.post(created);
    groups_.messages().storeLocalSystemNotice(group->groupID, QStringLiteral("in"), true);
}

void LuvoXMPPGroupMembership::applyJoinGroupAndNicknameAndReason(int groupId, const QString& nickname,
                                                                 const QString& reason)
{
    const QString elementId = XmppStream::generateUUID();
    const QString text =
        QStringLiteral("<iq type=\"get\" to=\"%1\" id=\"%2\" from=\"%3\"><query "
                       "xmlns=\"http://jabber.org/protocol/muc#groupjoin\" node=\"join\"><item nick=\"%4\" "
                       "desc=\"%5\"/></query></iq>")
            .arg(escaped(LuvoXMPPHelper::groupJIDGenerator(groupId)), elementId, escaped(connection_.myJID().full()),
                 escaped(nickname), escaped(reason));
    // A reply means only that the application was delivered to the service; nothing is stored and
    // the group is not added to any list here.
    connection_.sendIq(
        this, elementId, text,
        [this, groupId](const XmlElementPtr& reply) {
            auto applied = makeXMPPMsg<LuvoXMPPAppliedJoinGroupMsg>(reply, 3);
            applied->groupID = groupId;
            events_.didApplyJoinGroupMsg.post(applied);
        },
        LuvoXMPPEvents::failWith(events_.didNotApplyJoinGroupMsg, groupId));
}

// ---- Approve, deny, pending applications --------------------------------------------------------------

XmlElementPtr LuvoXMPPGroupMembership::applicationAnswer(const LuvoXMPPApplyJoinGroupMsgPtr& apply, bool approve) const
{
    // The applicant is named by an address built from the id, so id 1001 becomes "1001@" and the
    // host; handleQueryJoinGroupResponse reads such an address back into 1001. A denial also
    // carries the bare id on the query itself.
    auto query = joinQuery(approve ? QStringLiteral("ok") : QStringLiteral("deny"));
    if (!approve)
        query->addAttribute(QStringLiteral("applicationid"), apply->applicationID);
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("application"),
                       QStringLiteral("%1@%2").arg(apply->applicationID).arg(LuvoXMPPHelper::host()));
    item->addAttribute(QStringLiteral("nickName"), apply->nickname);
    query->addChild(item);
    return groupRequest(QStringLiteral("get"), apply->groupID, query);
}

void LuvoXMPPGroupMembership::approveJoinGroup(const LuvoXMPPApplyJoinGroupMsgPtr& apply)
{
    answerApplication(apply, true);
}

void LuvoXMPPGroupMembership::denyJoinGroup(const LuvoXMPPApplyJoinGroupMsgPtr& apply)
{
    answerApplication(apply, false);
}

void LuvoXMPPGroupMembership::answerApplication(const LuvoXMPPApplyJoinGroupMsgPtr& apply, bool approve)
{
    // The ids are copied out so that the callbacks don't depend on the application object, which
    // the caller may change or release before the reply.
    const XmlElementPtr request = applicationAnswer(apply, approve);
    const int groupId = apply->groupID;
    const int applicant = apply->applicationID;
    connection_.sendIq(
        this, request,
        [this, groupId, applicant, approve](const XmlElementPtr&) {
            // The stored state changes only once the server has accepted the answer: 1 for
            // approved, 2 for denied. It is written before the event, so listeners that read the
            // store find the new state. After a failure the application keeps its old state.
            storage().updateApplyStateGroupState(applicant, groupId, approve ? 1 : 2);
            if (approve) {
                auto approved = makeXMPPMsg<LuvoXMPPApprovedJoinGroupMsg>();
                approved->groupID = groupId;
                approved->applicationID = applicant;
                events_.didApproveJoinGroupMsg.post(approved);
            } else {
                auto denied = makeXMPPMsg<LuvoXMPPDeniedJoinGroupMsg>();
                denied->groupID = groupId;
                denied->applicationID = applicant;
                events_.didDenyJoinGroupMsg.post(denied);
            }
        },
        LuvoXMPPEvents::failWith(approve ? events_.didNotApproveJoinGroupMsg : events_.didNotDenyJoinGroupMsg, groupId,
                                 applicant));
}

void LuvoXMPPGroupMembership::queryJoinGroup(int groupId)
{
    const XmlElementPtr request = groupRequest(QStringLiteral("get"), groupId, joinQuery(QStringLiteral("query")));
    // No failure event is given for this request, and success posts none here either: the
    // applications go straight to the store.
    connection_.sendIq(this, request, [this](const XmlElementPtr& reply) { handleQueryJoinGroupResponse(reply); });
}

void LuvoXMPPGroupMembership::handleQueryJoinGroupResponse(const XmlElementPtr& reply)
{
    const int groupId = senderGroup(reply);
    const XmlElementPtr child = reply->firstChild();
    QList<LuvoXMPPApplyJoinGroupMsgPtr> applies;
    // A reply without a child counts as an empty list, and the store is then still called with no
    // applications.
    for (const XmlElementPtr& item : child ? child->elementsForName(QStringLiteral("item")) : QList<XmlElementPtr>()) {
        auto apply = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>(reply, 6);
        apply->groupID = groupId;
        // The reply doesn't bring the group's name, so it is looked up in the manager's list; for
        // a group not listed there the name keeps its default.
        for (const auto& group : groups_.groupList()) {
            if (group->groupID == groupId)
                apply->groupName = group->name;
        }
        apply->nickname = item->attributeStringValue(QStringLiteral("nick"));
        apply->applicationID =
            XmppJID::jidWithString(item->attributeStringValue(QStringLiteral("application"))).user().toInt();
        apply->desc = item->attributeStringValue(QStringLiteral("desc"));
        apply->date = item->attributeDoubleValue(QStringLiteral("date"));
        applies.append(apply);
    }
    storage().handleOfflineApplyMessage(applies);
}

// ---- Quit, kick, destroy --------------------------------------------------------------------------------

void LuvoXMPPGroupMembership::quitGroup(int groupId)
{
    const XmlElementPtr request = groupRequest(QStringLiteral("get"), groupId, joinQuery(QStringLiteral("quit")));
    connection_.sendIq(
        this, request, [this, groupId](const XmlElementPtr& reply) { handleQuitGroup(reply, groupId); },
        LuvoXMPPEvents::failWith(events_.didNotQuitGroupMsg, groupId));
}

void LuvoXMPPGroupMembership::handleQuitGroup(const XmlElementPtr& reply, int groupId)
{
    // Fetched before the drop, because the steps after it still need the group once it has left
    // the list. Unlike a destroyed group, a quitted one loses its record altogether, so
    // checkGroupStatues won't try to enter it again.
    const LuvoXMPPGroupObjectPtr group = groups_.getGroup(groupId);
    groups_.dropFromGroupList(group->groupID, false);
    removeGroupRecord(group);
    groups_.messages().deleteAllMessages(group->groupID);
    auto quitted = makeXMPPMsg<LuvoXMPPQuittedGroupMsg>(reply, 13);
    quitted->groupID = groupId;
    events_.didQuitGroupMsg.post(quitted);
}

void LuvoXMPPGroupMembership::kickMemberFromGroupAndMemberID(int groupId, int memberId)
{
    auto item = XmlElement::element(QStringLiteral("item"));
    // The service is given the member's user id as the nick; role "none" is how the multi-user
    // chat protocol removes an occupant.
    item->addAttribute(QStringLiteral("nick"), memberId);
    item->addAttribute(QStringLiteral("role"), QStringLiteral("none"));
    const XmlElementPtr request = groupRequest(
        QStringLiteral("set"), groupId,
        queryWithReason(QStringLiteral("http://jabber.org/protocol/muc#admin"), item, QStringLiteral("kick")));
    connection_.sendIq(
        this, request,
        [this, groupId](const XmlElementPtr& reply) {
            auto kicked = makeXMPPMsg<LuvoXMPPKickedGroupMsg>(reply, 12);
            kicked->groupID = groupId;
            kicked->isKicked = true;
            events_.didKickGroupMsg.post(kicked);
        },
        LuvoXMPPEvents::failWith(events_.didNotKickGroupMsg, groupId));
}

void LuvoXMPPGroupMembership::destroyGroup(int groupId)
{
    auto destroy = XmlElement::element(QStringLiteral("destroy"));
    destroy->addAttribute(QStringLiteral("jid"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    const XmlElementPtr request = groupRequest(
        QStringLiteral("set"), groupId,
        queryWithReason(QStringLiteral("http://jabber.org/protocol/muc#owner"), destroy, QStringLiteral("destroy")));
    connection_.sendIq(
        this, request, [this, groupId](const XmlElementPtr& reply) { handleDestroyGroup(reply, groupId); },
        LuvoXMPPEvents::failWith(events_.didNotDestroyGroupMsg, groupId));
}

void LuvoXMPPGroupMembership::handleDestroyGroup(const XmlElementPtr& reply, int groupId)
{
    storage().deleteGroupApplication(groupId);
    storage().deleteAllMessagesGroup(userId(), groupId);
    storage().deleteUnreadMessageCountGroup(userId(), groupId);
    // The record stays, marked 1, instead of being removed. That hides it from groupListOffline,
    // keeps checkGroupStatues from entering it, and makes a later "not found" refusal pass without
    // a second notice.
    changeGroupRecordAndStatus(groupId, 1);
    groups_.dropFromGroupList(groupId, true);
    auto destroyed = makeXMPPMsg<LuvoXMPPDestroiedGroupMsg>(reply, 11);
    destroyed->groupID = groupId;
    events_.didDestroyGroupMsg.post(destroyed);
}

// ---- Remembered groups -------------------------------------------------------------------------------------

QList<LuvoXMPPGroupObjectPtr> LuvoXMPPGroupMembership::groupListOffline() const
{
    QList<LuvoXMPPGroupObjectPtr> members;
    for (const auto& record : arrGroupRecords_) {
        if (record->status == 0)
            members.append(record);
    }
    return members;
}

void LuvoXMPPGroupMembership::readGroupRecord()
{
    // Cleared first, so a user with nothing stored ends up with an empty list and not with the
    // previous user's groups.
    arrGroupRecords_.clear();
    const QVariantMap all = UserDefaults::standardUserDefaults().dictionaryForKey(kRecordKey);
    for (const QVariant& text : all.value(QString::number(userId())).toList()) {
        auto record = std::make_shared<LuvoXMPPGroupObject>();
        setJSONObjectValue(text.toString(), *record);
        arrGroupRecords_.append(record);
    }
}

void LuvoXMPPGroupMembership::saveGroupRecord()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The whole dictionary is read and only the current user's entry replaced, so other users'
    // records survive. That entry is overwritten with the list in memory, so readGroupRecord must
    // have run for this user before anything is saved.
    QVariantMap all = defaults.dictionaryForKey(kRecordKey);
    QVariantList texts;
    for (const auto& record : arrGroupRecords_)
        texts.append(record->getJSONString());
    all.insert(QString::number(userId()), texts);
    defaults.setObjectForKey(all, kRecordKey);
}

void LuvoXMPPGroupMembership::addGroupRecord(const LuvoXMPPGroupObjectPtr& group)
{
    // Removing any older entry first keeps one record per group; the given object takes its place
    // at the end of the list.
    arrGroupRecords_.removeIf([&](const LuvoXMPPGroupObjectPtr& r) { return r->groupID == group->groupID; });
    arrGroupRecords_.append(group);
    saveGroupRecord();
}

void LuvoXMPPGroupMembership::removeGroupRecord(const LuvoXMPPGroupObjectPtr& group)
{
    arrGroupRecords_.removeIf([&](const LuvoXMPPGroupObjectPtr& r) { return r->groupID == group->groupID; });
    saveGroupRecord();
}

void LuvoXMPPGroupMembership::changeGroupRecordAndStatus(int groupId, uint status)
{
    for (const auto& record : arrGroupRecords_) {
        if (record->groupID == groupId)
            record->status = status;
    }
    saveGroupRecord();
}

void LuvoXMPPGroupMembership::checkGroupStatues()
{
    // Needs the manager's group list to be loaded: with an empty one, every record of status 0
    // would be entered again. Example: records 10, 20 (status 0) and 30 (status 1), listed groups
    // 10 and 40. Afterwards the records are 20, 30, 10, 40, and only 20 is entered.
    readGroupRecord();
    // Walks a copy: remembering a listed group moves it to the end of the records.
    const QList<LuvoXMPPGroupObjectPtr> remembered = arrGroupRecords_;
    QList<LuvoXMPPGroupObjectPtr> left = remembered;
    QList<LuvoXMPPGroupObjectPtr> listed = groups_.groupList();
    for (const auto& record : remembered) {
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&](const LuvoXMPPGroupObjectPtr& g) { return g->groupID == record->groupID; });
        if (it == listed.end())
            continue;
        // Copied out before the erase below, which makes the iterator invalid. The listed object
        // replaces the old record, so newer details such as the name are remembered too.
        const LuvoXMPPGroupObjectPtr group = *it;
        group->status = 0;
        left.removeOne(record);
        listed.erase(it);
        addGroupRecord(group);
    }
    // What remains here had no record yet, since matched groups were erased from this copy of the
    // list.
    for (const auto& group : listed) {
        group->status = 0;
        addGroupRecord(group);
    }
    // Remembered as joined but no longer listed: trying to enter shows why, as the refusal's code
    // tells a destroyed group from a kick. Records already marked 1 or 2 need no such test.
    for (const auto& record : left) {
        if (record->status == 0)
            groups_.enterGroupWithMsgType(record->groupID, 2);
    }
}

void LuvoXMPPGroupMembership::handleEnterGroupRefusedForRecord(const XmlElementPtr& reply)
{
    const int groupId = senderGroup(reply);
    const auto it = std::find_if(arrGroupRecords_.begin(), arrGroupRecords_.end(),
                                 [&](const LuvoXMPPGroupObjectPtr& r) { return r->groupID == groupId; });
    if (it == arrGroupRecords_.end())
        return;
    // A reply without an error element gives code 0, which falls to the last branch and changes
    // nothing.
    const XmlElementPtr error = reply->elementForName(QStringLiteral("error"));
    const int code = error ? error->attributeIntValue(QStringLiteral("code")) : 0;
    QString word;
    uint status = 0;
    if (code == 400 || code == 404) {
        word = QStringLiteral("destroy");
        status = 1;
    } else if (code == 407) {
        word = QStringLiteral("kick");
        status = 2;
    } else {
        return; // any other refusal says nothing about the group: no status, so no notice
    }
    // The notice is stored only when the status changes, so repeated refusals don't add the same
    // notice again. For a record at 0, code 404 sets 1 with a "destroy" notice; a second 404 stops
    // here.
    if ((*it)->status == status)
        return;
    changeGroupRecordAndStatus(groupId, status);
    groups_.messages().storeLocalSystemNotice(groupId, word, false);
}
