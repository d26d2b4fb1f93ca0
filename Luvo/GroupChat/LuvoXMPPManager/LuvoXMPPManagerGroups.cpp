// Group requests (create, apply, approve, deny, pending applications, quit, kick, destroy), their
// error records, the remembered groups with their reconciliation, and the group limits.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/user_defaults.h"

namespace {

const QString kGroupJoin = QStringLiteral("http://jabber.org/protocol/muc#groupjoin");
const QString kRecordKey = QStringLiteral("LuvoXMPPUserDefault_GroupRecord");
int senderGroup(const XmlElementPtr& reply)
{
    return XmppJID::jidWithString(reply->attributeStringValue(QStringLiteral("from"))).user().toInt();
}

QString escaped(const QString& text)
{
    return XmlElement::escape(text);
}

} // namespace

// ---- Create and apply: raw-text requests ------------------------------------------------------------

void LuvoXMPPManager::createGroupAndGroupDescAndPortrait(const QString& name, const QString& desc,
                                                         const QString& portrait)
{
    const QString elementId = XmppStream::generateUUID();
    const QString portraitPart = portrait.isNull() ? QStringLiteral("<portrait/>")
                                                   : QStringLiteral("<portrait>%1</portrait>").arg(escaped(portrait));
    const QString text =
        QStringLiteral("<iq type=\"get\" to=\"%1\" id=\"%2\" from=\"%3\"><unique "
                       "xmlns=\"http://jabber.org/protocol/muc#unique\"><name>%4</name><desc>%5</desc>%6</unique></iq>")
            .arg(escaped(LuvoXMPPHelper::groupAgentAddress()), elementId, escaped(fullAddress()), escaped(name),
                 escaped(desc), portraitPart);
    auto group = std::make_shared<LuvoXMPPGroupObject>();
    group->name = name;
    group->desc = desc;
    group->portrait = portrait;
    connection_.sendIq(
        this, elementId, text, [this, group](const XmlElementPtr& reply) { handleCreateGroupResponse(reply, group); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotCreateGroup));
}

void LuvoXMPPManager::handleCreateGroupResponse(const XmlElementPtr& reply, const LuvoXMPPGroupObjectPtr& group)
{
    group->groupID = XmppJID::jidWithString(reply->stringValue().trimmed()).user().toInt();
    group->createuserid = XmppJID::jidWithString(reply->attributeStringValue(QStringLiteral("to"))).user().toInt();
    group->status = 0;
    group->isOwner = true;
    auto created = makeXMPPMsg<LuvoXMPPCreatedGroupMsg>(reply, 1);
    created->group = group;
    groupList_.prepend(group);
    addGroupRecord(group);
    limits_.createdCount += 1;
    limits_.joinedCount += 1;
    enterGroupWithMsgType(group->groupID, 1);
    raise([this, created](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidCreateGroup(this, created); });
    messages_.storeLocalSystemNotice(group->groupID, QStringLiteral("in"), true);
}

void LuvoXMPPManager::applyJoinGroupAndNicknameAndReason(int groupId, const QString& nickname, const QString& reason)
{
    const QString elementId = XmppStream::generateUUID();
    const QString text =
        QStringLiteral("<iq type=\"get\" to=\"%1\" id=\"%2\" from=\"%3\"><query "
                       "xmlns=\"http://jabber.org/protocol/muc#groupjoin\" node=\"join\"><item nick=\"%4\" "
                       "desc=\"%5\"/></query></iq>")
            .arg(escaped(LuvoXMPPHelper::groupJIDGenerator(groupId)), elementId, escaped(fullAddress()),
                 escaped(nickname), escaped(reason));
    connection_.sendIq(
        this, elementId, text,
        [this, groupId](const XmlElementPtr& reply) {
            auto applied = makeXMPPMsg<LuvoXMPPAppliedJoinGroupMsg>(reply, 3);
            applied->groupID = groupId;
            raise([this, applied](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidApplyJoinGroupMsg(this, applied); });
        },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotApplyJoinGroupMsg, groupId));
}

// ---- Approve, deny, pending applications --------------------------------------------------------------

XmlElementPtr LuvoXMPPManager::applicationAnswer(const LuvoXMPPApplyJoinGroupMsgPtr& apply, bool approve) const
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(apply->groupID));
    auto query = XmlElement::element(QStringLiteral("query"), kGroupJoin);
    query->addAttribute(QStringLiteral("node"), approve ? QStringLiteral("ok") : QStringLiteral("deny"));
    if (!approve)
        query->addAttribute(QStringLiteral("applicationid"), apply->applicationID);
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("application"),
                       QStringLiteral("%1@%2").arg(apply->applicationID).arg(LuvoXMPPHelper::host()));
    item->addAttribute(QStringLiteral("nickName"), apply->nickname);
    query->addChild(item);
    request->addChild(query);
    return request;
}

void LuvoXMPPManager::approveJoinGroup(const LuvoXMPPApplyJoinGroupMsgPtr& apply)
{
    const XmlElementPtr request = applicationAnswer(apply, true);
    const int groupId = apply->groupID;
    const int applicant = apply->applicationID;
    connection_.sendIq(
        this, request,
        [this, groupId, applicant](const XmlElementPtr&) {
            xmppStorage_.updateApplyStateGroupState(applicant, groupId, 1);
            auto approved = makeXMPPMsg<LuvoXMPPApprovedJoinGroupMsg>();
            approved->groupID = groupId;
            approved->applicationID = applicant;
            raise(
                [this, approved](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidApproveJoinGroupMsg(this, approved); });
        },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotApproveJoinGroupMsg, groupId, applicant));
}

void LuvoXMPPManager::denyJoinGroup(const LuvoXMPPApplyJoinGroupMsgPtr& apply)
{
    const XmlElementPtr request = applicationAnswer(apply, false);
    const int groupId = apply->groupID;
    const int applicant = apply->applicationID;
    connection_.sendIq(
        this, request,
        [this, groupId, applicant](const XmlElementPtr&) {
            xmppStorage_.updateApplyStateGroupState(applicant, groupId, 2);
            auto denied = makeXMPPMsg<LuvoXMPPDeniedJoinGroupMsg>();
            denied->groupID = groupId;
            denied->applicationID = applicant;
            raise([this, denied](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidDenyJoinGroupMsg(this, denied); });
        },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotDenyJoinGroupMsg, groupId, applicant));
}

void LuvoXMPPManager::queryJoinGroup(int groupId)
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    auto query = XmlElement::element(QStringLiteral("query"), kGroupJoin);
    query->addAttribute(QStringLiteral("node"), QStringLiteral("query"));
    request->addChild(query);
    connection_.sendIq(this, request, [this](const XmlElementPtr& reply) { handleQueryJoinGroupResponse(reply); });
}

void LuvoXMPPManager::handleQueryJoinGroupResponse(const XmlElementPtr& reply)
{
    const int groupId = senderGroup(reply);
    const XmlElementPtr child = reply->firstChild();
    QList<LuvoXMPPApplyJoinGroupMsgPtr> applies;
    for (const XmlElementPtr& item : child ? child->elementsForName(QStringLiteral("item")) : QList<XmlElementPtr>()) {
        auto apply = makeXMPPMsg<LuvoXMPPApplyJoinGroupMsg>(reply, 6);
        apply->groupID = groupId;
        for (const auto& group : groupList_) {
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
    xmppStorage_.handleOfflineApplyMessage(applies);
}

// ---- Quit, kick, destroy --------------------------------------------------------------------------------

void LuvoXMPPManager::quitGroup(int groupId)
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    auto query = XmlElement::element(QStringLiteral("query"), kGroupJoin);
    query->addAttribute(QStringLiteral("node"), QStringLiteral("quit"));
    request->addChild(query);
    connection_.sendIq(
        this, request, [this, groupId](const XmlElementPtr& reply) { handleQuitGroup(reply, groupId); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotQuitGroupMsg, groupId));
}

void LuvoXMPPManager::handleQuitGroup(const XmlElementPtr& reply, int groupId)
{
    const LuvoXMPPGroupObjectPtr group = getGroup(groupId);
    removeFromGroupList(group->groupID);
    removeGroupRecord(group);
    messages_.deleteAllMessages(group->groupID);
    limits_.joinedCount -= 1;
    auto quitted = makeXMPPMsg<LuvoXMPPQuittedGroupMsg>(reply, 13);
    quitted->groupID = groupId;
    raise([this, quitted](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidQuitGroupMsg(this, quitted); });
}

void LuvoXMPPManager::kickMemberFromGroupAndMemberID(int groupId, int memberId)
{
    auto request = connection_.iq(QStringLiteral("set"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    auto query = XmlElement::element(QStringLiteral("query"), QStringLiteral("http://jabber.org/protocol/muc#admin"));
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("nick"), memberId);
    item->addAttribute(QStringLiteral("role"), QStringLiteral("none"));
    auto reason = XmlElement::element(QStringLiteral("reason"));
    reason->setStringValue(QStringLiteral("kick"));
    item->addChild(reason);
    query->addChild(item);
    request->addChild(query);
    connection_.sendIq(
        this, request,
        [this, groupId](const XmlElementPtr& reply) {
            auto kicked = makeXMPPMsg<LuvoXMPPKickedGroupMsg>(reply, 12);
            kicked->groupID = groupId;
            kicked->isKicked = true;
            raise([this, kicked](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidKickGroupMsg(this, kicked); });
        },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotKickGroupMsg, groupId));
}

void LuvoXMPPManager::destroyGroup(int groupId)
{
    auto request = connection_.iq(QStringLiteral("set"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    auto query = XmlElement::element(QStringLiteral("query"), QStringLiteral("http://jabber.org/protocol/muc#owner"));
    auto destroy = XmlElement::element(QStringLiteral("destroy"));
    destroy->addAttribute(QStringLiteral("jid"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    auto reason = XmlElement::element(QStringLiteral("reason"));
    reason->setStringValue(QStringLiteral("destroy"));
    destroy->addChild(reason);
    query->addChild(destroy);
    request->addChild(query);
    connection_.sendIq(
        this, request, [this, groupId](const XmlElementPtr& reply) { handleDestroyGroup(reply, groupId); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotDestroyGroupMsg, groupId));
}

void LuvoXMPPManager::handleDestroyGroup(const XmlElementPtr& reply, int groupId)
{
    xmppStorage_.deleteGroupApplication(groupId);
    xmppStorage_.deleteAllMessagesGroup(userId(), groupId);
    xmppStorage_.deleteUnreadMessageCountGroup(userId(), groupId);
    changeGroupRecordAndStatus(groupId, 1);
    removeFromGroupList(groupId);
    limits_.createdCount -= 1;
    limits_.joinedCount -= 1;
    auto destroyed = makeXMPPMsg<LuvoXMPPDestroiedGroupMsg>(reply, 11);
    destroyed->groupID = groupId;
    raise([this, destroyed](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidDestroyGroupMsg(this, destroyed); });
}

// ---- Remembered groups -------------------------------------------------------------------------------------

QList<LuvoXMPPGroupObjectPtr> LuvoXMPPManager::groupListOffline() const
{
    QList<LuvoXMPPGroupObjectPtr> members;
    for (const auto& record : arrGroupRecords_) {
        if (record->status == 0)
            members.append(record);
    }
    return members;
}

void LuvoXMPPManager::readGroupRecord()
{
    arrGroupRecords_.clear();
    const QVariantMap all = UserDefaults::standardUserDefaults().dictionaryForKey(kRecordKey);
    for (const QVariant& text : all.value(QString::number(userId())).toList()) {
        auto record = std::make_shared<LuvoXMPPGroupObject>();
        setJSONObjectValue(text.toString(), *record);
        arrGroupRecords_.append(record);
    }
}

void LuvoXMPPManager::saveGroupRecord()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QVariantMap all = defaults.dictionaryForKey(kRecordKey);
    QVariantList texts;
    for (const auto& record : arrGroupRecords_)
        texts.append(record->getJSONString());
    all.insert(QString::number(userId()), texts);
    defaults.setObjectForKey(all, kRecordKey);
}

void LuvoXMPPManager::addGroupRecord(const LuvoXMPPGroupObjectPtr& group)
{
    arrGroupRecords_.removeIf([&](const LuvoXMPPGroupObjectPtr& r) { return r->groupID == group->groupID; });
    arrGroupRecords_.append(group);
    saveGroupRecord();
}

void LuvoXMPPManager::removeGroupRecord(const LuvoXMPPGroupObjectPtr& group)
{
    arrGroupRecords_.removeIf([&](const LuvoXMPPGroupObjectPtr& r) { return r->groupID == group->groupID; });
    saveGroupRecord();
}

void LuvoXMPPManager::changeGroupRecordAndStatus(int groupId, uint status)
{
    for (const auto& record : arrGroupRecords_) {
        if (record->groupID == groupId)
            record->status = status;
    }
    saveGroupRecord();
}

void LuvoXMPPManager::checkGroupStatues()
{
    readGroupRecord();
    QList<LuvoXMPPGroupObjectPtr> left = arrGroupRecords_;
    QList<LuvoXMPPGroupObjectPtr> listed = groupList_;
    for (const auto& record : arrGroupRecords_) {
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&](const LuvoXMPPGroupObjectPtr& g) { return g->groupID == record->groupID; });
        if (it == listed.end())
            continue;
        const LuvoXMPPGroupObjectPtr group = *it;
        group->status = 0;
        left.removeOne(record);
        listed.erase(it);
        addGroupRecord(group);
    }
    for (const auto& group : listed) {
        group->status = 0;
        addGroupRecord(group);
    }
    for (const auto& record : left) {
        if (record->status == 0)
            enterGroupWithMsgType(record->groupID, 2);
    }
}

void LuvoXMPPManager::handleEnterGroupRefusedForRecord(const XmlElementPtr& reply)
{
    const int groupId = senderGroup(reply);
    const auto it = std::find_if(arrGroupRecords_.begin(), arrGroupRecords_.end(),
                                 [&](const LuvoXMPPGroupObjectPtr& r) { return r->groupID == groupId; });
    if (it == arrGroupRecords_.end())
        return;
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
    if ((*it)->status == status)
        return;
    changeGroupRecordAndStatus(groupId, status);
    messages_.storeLocalSystemNotice(groupId, word, false);
}

// ---- Limits ---------------------------------------------------------------------------------------------------

void LuvoXMPPManager::storeInfoFromGroupList(const XmlElementPtr& info)
{
    auto value = [&](const char* name) { return info ? info->attributeIntValue(QString::fromLatin1(name)) : 0; };
    limits_.canJoinCount = value("canJoinCount");
    limits_.joinedCount = value("joinedCount");
    limits_.canCreateCount = value("canCreateCount");
    limits_.createdCount = value("createdCount");
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(limits_.canJoinCount, QStringLiteral("maxCanJoinGroupNum"));
    defaults.setIntegerForKey(limits_.joinedCount, QStringLiteral("joinedGroupCount"));
    defaults.setIntegerForKey(limits_.canCreateCount, QStringLiteral("maxCanCreateGroupNum"));
    defaults.setIntegerForKey(limits_.createdCount, QStringLiteral("createdGroupCount"));
}

void LuvoXMPPManager::fetchLuvoXMPPConfiguration()
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupAgentAddress(), false);
    request->addChild(
        XmlElement::element(QStringLiteral("query"), QStringLiteral("http://jabber.org/protocol/muc#readconfig")));
    connection_.sendIq(this, request, [this](const XmlElementPtr& reply) { handleFetchLuvoXMPPConfiguration(reply); });
}

void LuvoXMPPManager::handleFetchLuvoXMPPConfiguration(const XmlElementPtr& reply)
{
    const XmlElementPtr query = reply->elementForName(QStringLiteral("query"));
    const XmlElementPtr config = query ? query->firstChild() : nullptr;
    if (!config)
        return;
    const QHash<QString, int*> integers = {
        {QStringLiteral("maxCanJoinGroupNum"), &limits_.canJoinCount},
        {QStringLiteral("maxCanCreateGroupNum"), &limits_.canCreateCount},
        {QStringLiteral("minGroupNicknameLen"), &limits_.lengthOfGroupNickMin},
        {QStringLiteral("maxGroupNicknameLen"), &limits_.lengthOfGroupNickMax},
        {QStringLiteral("minRoomNameLen"), &limits_.lengthOfGroupNameMin},
        {QStringLiteral("maxRoomNameLen"), &limits_.lengthOfGroupNameMax},
        {QStringLiteral("minRoomDescLen"), &limits_.lengthOfGroupDescMin},
        {QStringLiteral("maxRoomDescLen"), &limits_.lengthOfGroupDescMax},
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const XmlElementPtr& child : config->children()) {
        if (int* field = integers.value(child->name())) {
            *field = child->stringValue().trimmed().toInt();
            defaults.setIntegerForKey(*field, child->name());
        } else if (child->name() == u"vcardUpdateInterval") {
            limits_.intervalVCardUpdate = child->stringValue().trimmed().toFloat();
            defaults.setDoubleForKey(limits_.intervalVCardUpdate, child->name());
        }
    }
}
