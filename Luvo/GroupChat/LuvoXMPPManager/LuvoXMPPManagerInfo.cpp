// Information requests (group detail, members, another user's groups, search, recommendations,
// configuration, nicknames, push type) and the member profiles with their cache.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

namespace {

const QString kProtocolBase = QStringLiteral("http://jabber.org/protocol/");
const QString kVCardNamespace = QStringLiteral("vcard-temp");

QString ns(const char* suffix)
{
    return kProtocolBase + QString::fromLatin1(suffix);
}

int userPart(const QString& address)
{
    return XmppJID::jidWithString(address).user().toInt();
}

// A group record of a search or recommendation list.
LuvoXMPPGroupObjectPtr listedGroup(const XmlElementPtr& e, const char* id, const char* name, const char* portrait)
{
    auto group = std::make_shared<LuvoXMPPGroupObject>();
    group->groupID = e->attributeIntValue(QString::fromLatin1(id));
    group->name = e->attributeStringValue(QString::fromLatin1(name));
    group->portrait = e->attributeStringValue(QString::fromLatin1(portrait));
    return group;
}

XmlElementPtr textChild(const QString& name, const QString& text)
{
    auto e = XmlElement::element(name);
    e->setStringValue(text);
    return e;
}

QVariantMap nicknameMap(const LuvoXMPPGroupNicknames& nicknames)
{
    QVariantMap map;
    for (auto it = nicknames.begin(); it != nicknames.end(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

} // namespace

// ---- Group detail and members ---------------------------------------------------------------------------

void LuvoXMPPManager::fetchGroupDetailInfo(int groupId)
{
    auto request = iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    request->addChild(XmlElement::element(QStringLiteral("query"), ns("disco#roominfo")));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleFetchGroupDetailInfo(reply); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotReceiveFetchGroupDetailInfoMsg, groupId));
}

void LuvoXMPPManager::handleFetchGroupDetailInfo(const XmlElementPtr& reply)
{
    const LuvoXMPPGroupObjectPtr group = getGroup(userPart(reply->attributeStringValue(QStringLiteral("from"))));
    const XmlElementPtr query = reply->firstChild();
    QVariantList members;
    for (const XmlElementPtr& child : query ? query->children() : QList<XmlElementPtr>()) {
        if (child->name() == u"identity")
            setJSONObjectValue(child->attributesAsDictionary(), *group);
        else if (child->name() == u"member")
            members.append(child->attributeIntValue(QStringLiteral("var")));
        else if (child->name() == u"pushtype")
            group->pushType = uint(child->attributeInt64Value(QStringLiteral("var")));
        else if (child->name() == u"hasnewnick")
            group->isNickSet = child->attributeBoolValue(QStringLiteral("var"));
    }
    group->members = members;
    auto msg = makeXMPPMsg<LuvoXMPPGroupDetailInfoMsg>(reply, 8);
    msg->group = group;
    raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidReceiveFetchGroupDetailInfoMsg(this, msg); });
}

void LuvoXMPPManager::fetchGroupMemberList(int groupId)
{
    auto request = iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    request->addChild(XmlElement::element(QStringLiteral("query"), ns("disco#items")));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleFetchGroupMemberList(reply); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotReceiveFetchMemberListMsg, groupId));
}

void LuvoXMPPManager::handleFetchGroupMemberList(const XmlElementPtr& reply)
{
    auto msg = makeXMPPMsg<LuvoXMPPMemberListMsg>(reply, 9);
    const XmlElementPtr query = reply->firstChild();
    QVariantList admins, members;
    for (const XmlElementPtr& child : query ? query->children() : QList<XmlElementPtr>()) {
        const int user = userPart(child->attributeStringValue(QStringLiteral("jid")));
        const QString affiliation = child->attributeStringValue(QStringLiteral("affiliation"));
        if (affiliation == u"owner")
            msg->owner = user;
        else if (affiliation == u"administrator")
            admins.append(user);
        else if (affiliation == u"member")
            members.append(user);
    }
    msg->admins = admins;
    msg->members = members;
    raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidReceiveFetchMemberListMsg(this, msg); });
}

// ---- Another user's groups, search, recommendations -----------------------------------------------------

void LuvoXMPPManager::fetchUserGroupList(int userId)
{
    auto request = iq(QStringLiteral("get"), LuvoXMPPHelper::groupServiceAddress());
    auto query = XmlElement::element(QStringLiteral("query"), ns("disco#items"));
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("userid"), userId);
    query->addChild(item);
    request->addChild(query);
    connection_.sendIq(
        this, request, [this, userId](const XmlElementPtr& reply) { handleFetchUserGroupList(reply, userId); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotFetchUserGroupList));
}

void LuvoXMPPManager::handleFetchUserGroupList(const XmlElementPtr& reply, int userId)
{
    auto msg = makeXMPPMsg<LuvoXMPPGroupListMsg>(reply);
    msg->userId = userId;
    const XmlElementPtr query = reply->firstChild();
    for (const XmlElementPtr& item : query ? query->elementsForName(QStringLiteral("item")) : QList<XmlElementPtr>()) {
        auto group = std::make_shared<LuvoXMPPGroupObject>();
        group->name = item->attributeStringValue(QStringLiteral("name"));
        group->groupID = item->attributeIntValue(QStringLiteral("id"));
        group->count = item->attributeIntValue(QStringLiteral("count"));
        group->max = item->attributeIntValue(QStringLiteral("max"));
        group->createuserid = item->attributeIntValue(QStringLiteral("createuserid"));
        group->desc = item->attributeStringValue(QStringLiteral("desc"));
        group->portrait = item->attributeStringValue(QStringLiteral("portrait"));
        group->date = item->attributeDoubleValue(QStringLiteral("date"));
        msg->groupList.append(group);
    }
    raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidFetchUserGroupList(this, msg); });
}

void LuvoXMPPManager::searchGroup(int number)
{
    if (number <= 0)
        return;
    auto request = iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(number));
    request->addChild(XmlElement::element(QStringLiteral("query"), ns("muc#searchgroup")));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleSearchGroup(reply); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotReceiveSearchGroupMsg));
}

void LuvoXMPPManager::handleSearchGroup(const XmlElementPtr& reply)
{
    auto msg = makeXMPPMsg<LuvoXMPPSearchGroupMsg>(reply, 14);
    const XmlElementPtr query = reply->firstChild();
    const QList<XmlElementPtr> children = query ? query->children() : QList<XmlElementPtr>();
    msg->rltCount = int(children.size());
    for (const XmlElementPtr& child : children) {
        if (child->name() != u"identity")
            continue;
        const LuvoXMPPGroupObjectPtr group = listedGroup(child, "roomid", "roomname", "portrait");
        if (child->attributeStringValue(QStringLiteral("section")) == u"group")
            msg->group = group;
        else
            msg->ownerGroup.append(group);
    }
    raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidReceiveSearchGroupMsg(this, msg); });
}

void LuvoXMPPManager::recommendGroup()
{
    auto request = iq(QStringLiteral("get"), LuvoXMPPHelper::groupAgentAddress());
    auto query = XmlElement::element(QStringLiteral("query"), ns("muc#recommend"));
    query->addChild(textChild(QStringLiteral("pagenum"), QString::number(recommendGroupPage_)));
    request->addChild(query);
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleRecommendGroup(reply); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotRecommendGroupMsg));
}

void LuvoXMPPManager::handleRecommendGroup(const XmlElementPtr& reply)
{
    ++recommendGroupPage_;
    auto msg = makeXMPPMsg<LuvoXMPPRecommendGroupListMsg>(reply);
    const XmlElementPtr query = reply->firstChild();
    const XmlElementPtr list = query ? query->lastChild() : nullptr;
    for (const XmlElementPtr& child : list ? list->children() : QList<XmlElementPtr>())
        msg->groupList.append(listedGroup(child, "room_id", "room_name", "room_portrait"));
    raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidRecommendGroupMsg(this, msg); });
}

// ---- Configuration, nickname, push type ------------------------------------------------------------------

void LuvoXMPPManager::configureGroupAndNameAndDescriptionAndPortrait(int groupId, const QString& name,
                                                                     const QString& desc, const QString& portrait)
{
    const LuvoXMPPGroupObjectPtr group = getGroup(groupId);
    LuvoXMPPGroupObject& record = *group;
    // What the record held before, for the fields this request changes.
    std::optional<QString> previousName, previousDesc, previousPortrait;
    // Each value goes into the record at once, and into the form escaped as text.
    auto field = [](const char* var, const QString& value) {
        return QStringLiteral("<field var=\"%1\"><value>%2</value></field>")
            .arg(QString::fromLatin1(var), XmlElement::escape(value));
    };
    QString nameField, descField, portraitField;
    if (!name.isEmpty()) {
        previousName = record.name;
        record.name = name;
        nameField = field("muc#roomconfig_roomname", name);
    }
    if (!desc.isEmpty()) {
        previousDesc = record.desc;
        record.desc = desc;
        descField = field("muc#roomconfig_roomdesc", desc);
    }
    if (!portrait.isEmpty()) {
        previousPortrait = record.portrait;
        record.portrait = portrait;
        portraitField = field("muc#roomconfig_roomportrait", portrait);
    }
    const QString elementId = XmppStream::generateUUID();
    const QString text = QStringLiteral("<iq type=\"set\" to=\"%1\" id=\"%2\" from=\"%3\"><query "
                                        "xmlns=\"http://jabber.org/protocol/muc#owner\"><x xmlns=\"jabber:x:data\" "
                                        "type=\"submit\">%4%5%6</x></query></iq>")
                             .arg(XmlElement::escape(LuvoXMPPHelper::groupJIDGenerator(groupId)), elementId,
                                  XmlElement::escape(fullAddress()), nameField, descField, portraitField);
    connection_.sendIq(
        this, elementId, text,
        [this, group](const XmlElementPtr& reply) {
            auto msg = makeXMPPMsg<LuvoXMPPConfiguredGroupMsg>(reply, 10);
            msg->group = group;
            raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidConfigureGroupMsg(this, msg); });
        },
        [group, previousName, previousDesc, previousPortrait,
         fail = failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotConfigureGroupMsg, groupId)](
            const LuvoXMPPRequest::Failure& failure) {
            // Refused or unanswered: the record goes back to what it held, so that it never shows a
            // name the group does not have.
            if (previousName)
                group->name = *previousName;
            if (previousDesc)
                group->desc = *previousDesc;
            if (previousPortrait)
                group->portrait = *previousPortrait;
            fail(failure);
        });
}

void LuvoXMPPManager::changeNicknameForUserInGroup(const QString& nickname, int userId, int groupId)
{
    const QString elementId = XmppStream::generateUUID();
    const QString to = QStringLiteral("%1/%2").arg(LuvoXMPPHelper::groupJIDGenerator(groupId)).arg(userId);
    const QString text =
        QStringLiteral("<iq type=\"get\" to=\"%1\" id=\"%2\" from=\"%3\"><query "
                       "xmlns=\"http://jabber.org/protocol/muc#alternickname\"><item "
                       "nick=\"%4\"/></query></iq>")
            .arg(XmlElement::escape(to), elementId, XmlElement::escape(fullAddress()), XmlElement::escape(nickname));
    connection_.sendIq(
        this, elementId, text,
        [this, nickname, userId, groupId](const XmlElementPtr& reply) {
            auto msg = makeXMPPMsg<LuvoXMPPChangeGroupMemberNicknameMsg>(reply);
            msg->userId = userId;
            msg->groupID = groupId;
            msg->nickname = nickname;
            raise(
                [this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidChangeGroupMemberNicknameMsg(this, msg); });
        },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotChangeGroupMemberNicknameMsg, groupId));
}

void LuvoXMPPManager::setPushNotificationTypeForGroup(uint type, int groupId)
{
    auto request = iq(QStringLiteral("set"), LuvoXMPPHelper::groupJIDGenerator(groupId), false);
    auto query = XmlElement::element(QStringLiteral("query"), ns("muc#alterpushtype"));
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("pushtype"), qint64(type));
    query->addChild(item);
    request->addChild(query);
    connection_.sendIq(
        this, request,
        [this, type](const XmlElementPtr& reply) {
            auto msg = makeXMPPMsg<LuvoXMPPSetPushNotificationTypeMsg>(reply);
            msg->notificationType = type;
            raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidSetPushNotificationType(this, msg); });
        },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotSetPushNotificationType, groupId));
}

// ---- Member profiles ----------------------------------------------------------------------------------------

bool LuvoXMPPManager::isFresh(const LuvoXMPPMemberObjPtr& member) const
{
    if (!member || !member->lastUpdate.isValid() || !member->hasNicknames)
        return false;
    const qint64 age = Clock::now() - member->lastUpdate.toMSecsSinceEpoch();
    return age < qint64(double(intervalVCardUpdate_) * 1000);
}

LuvoXMPPMemberObjPtr LuvoXMPPManager::memberObjConverter(const LuvoXMPPMemberObjectPtr& stored)
{
    LuvoXMPPMemberObjPtr member = dicUserInfo_.value(stored->userid);
    if (!member)
        member = std::make_shared<LuvoXMPPMemberObj>();
    member->userid = stored->userid;
    member->nickname = stored->nickname;
    member->gender = stored->gender;
    member->pp_128 = stored->pp_128;
    member->richLevel = stored->richLevel;
    member->actorLevel = stored->actorLevel;
    member->lastUpdate = stored->lastUpdate;
    return member;
}

void LuvoXMPPManager::fetchMemberDetailInfo(int userId)
{
    if (userId <= 0)
        return;
    if (const LuvoXMPPMemberObjPtr cached = dicUserInfo_.value(userId)) {
        onFetchMember(cached);
        return;
    }
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.fetchMemberCompletion(userId, [guard, userId](const LuvoXMPPMemberObjectPtr& stored) {
        if (!guard)
            return;
        if (!stored) {
            guard->fetchMemberDetailInfoFromServer(userId);
            return;
        }
        const LuvoXMPPMemberObjPtr member = guard->memberObjConverter(stored);
        guard->xmppStorage_.fetchGroupNicknameCompletion(
            userId, [guard, member](const std::optional<LuvoXMPPGroupNicknames>& nicknames) {
                if (!guard)
                    return;
                member->nicknames = nicknames ? nicknameMap(*nicknames) : QVariantMap();
                member->hasNicknames = nicknames.has_value();
                guard->onFetchMember(member);
            });
    });
}

void LuvoXMPPManager::onFetchMember(const LuvoXMPPMemberObjPtr& member)
{
    if (!isFresh(member)) {
        fetchMemberDetailInfoFromServer(member->userid);
        return;
    }
    if (!dicUserInfo_.contains(member->userid))
        dicUserInfo_.insert(member->userid, member);
    auto msg = makeXMPPMsg<LuvoXMPPFetchMemberDetailInfoMsg>(nullptr, 15);
    msg->member = member;
    raise([this, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidFetchMemberDetailInfo(this, msg); });
}

void LuvoXMPPManager::fetchMemberDetailInfoFromServer(int userId)
{
    if (userId <= 0)
        return;
    auto request = iq(QStringLiteral("get"), QStringLiteral("%1@%2").arg(userId).arg(LuvoXMPPHelper::host()), false);
    request->addChild(XmlElement::element(QStringLiteral("vCard"), kVCardNamespace));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleFetchMemberDetailInfoFromServer(reply); },
        failWith(&LuvoXMPPManagerDelegate::xmppManagerDidNotFetchMemberDetailInfo));
}

void LuvoXMPPManager::handleFetchMemberDetailInfoFromServer(const XmlElementPtr& reply)
{
    const XmlElementPtr vCard = reply->elementForName(QStringLiteral("vCard"), kVCardNamespace);
    if (!vCard || vCard->children().isEmpty()) {
        auto error = makeXMPPMsg<LuvoXMPPErrorMsg>(reply);
        raise([this, error](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidNotFetchMemberDetailInfo(this, error); });
        return;
    }
    const XmlElementPtr userIdElement = vCard->elementForName(QStringLiteral("userid"));
    const int userId = userIdElement ? userIdElement->stringValue().trimmed().toInt() : 0;
    const XmlElementPtr nicknames = vCard->elementForName(QStringLiteral("groupNicknames"));
    auto msg = makeXMPPMsg<LuvoXMPPFetchMemberDetailInfoMsg>(reply, 15);
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.handleFetchedMemberCompletion(
        vCard, [guard, userId, nicknames, msg](const LuvoXMPPMemberObjectPtr& stored) {
            if (!guard || !stored)
                return;
            const LuvoXMPPMemberObjPtr member = guard->memberObjConverter(stored);
            guard->dicUserInfo_.insert(member->userid, member);
            auto deliver = [guard, member, msg](const LuvoXMPPGroupNicknames& map) {
                member->nicknames = nicknameMap(map);
                member->hasNicknames = true;
                msg->member = member;
                LuvoXMPPManager* m = guard.data();
                m->raise([m, msg](LuvoXMPPManagerDelegate* d) { d->xmppManagerDidFetchMemberDetailInfo(m, msg); });
            };
            // A member without any group nickname still has a profile to show: it is delivered with an
            // empty nickname map.
            if (!nicknames || nicknames->children().isEmpty()) {
                deliver({});
                return;
            }
            guard->xmppStorage_.handleFetchedUserGroupMemberNicknameCompletion(
                userId, nicknames, [guard, deliver](const std::optional<LuvoXMPPGroupNicknames>& map) {
                    if (guard && map)
                        deliver(*map);
                });
        });
}

void LuvoXMPPManager::updateMemberDetailInfo(const UserInfo& user)
{
    auto vCard = XmlElement::element(QStringLiteral("vCard"), kVCardNamespace);
    vCard->addChild(textChild(QStringLiteral("userid"), QString::number(user.userId)));
    vCard->addChild(textChild(QStringLiteral("nickname"), user.nickname));
    vCard->addChild(textChild(QStringLiteral("gender"), QString::number(user.gender)));
    vCard->addChild(textChild(QStringLiteral("richLevel"), QString::number(user.richLevel)));
    vCard->addChild(textChild(QStringLiteral("actorLevel"), QString::number(user.actorLevel)));
    vCard->addChild(textChild(QStringLiteral("pp_128"), user.portrait_path_128));
    vCard->addChild(textChild(QStringLiteral("update"), QStringLiteral("1")));
    QPointer<LuvoXMPPManager> guard(this);
    xmppStorage_.handleFetchedMemberCompletion(vCard, [guard](const LuvoXMPPMemberObjectPtr& stored) {
        if (!guard || !stored)
            return;
        const LuvoXMPPMemberObjPtr member = guard->memberObjConverter(stored);
        guard->dicUserInfo_.insert(member->userid, member);
    });
}
