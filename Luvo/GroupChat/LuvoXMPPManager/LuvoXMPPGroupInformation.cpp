/*
 * Sends the group chat's queries about groups and members, and turns the answers and nickname
 * notices into events. A fetch method sends a request through connection_, its handle counterpart
 * reads the reply, and failures go out through LuvoXMPPEvents::failWith. A member profile is
 * looked for in dicUserInfo_, then in the store, then on the server. The server's answer is saved
 * first, and the saved row updates the cache before subscribers hear of it. Profiles and group
 * nicknames are loaded in separate steps, and a profile counts as fresh only when both are there.
 */
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupInformation.h"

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

// Gives the number before the @ of an address: 42@host/7 gives 42. A user part that is not a
// number gives 0, so callers cannot tell a malformed address from user or group 0.
int userPart(const QString& address)
{
    return XmppJID::jidWithString(address).user().toInt();
}

// A group record of a search or recommendation list.
LuvoXMPPGroupObjectPtr listedGroup(const XmlElementPtr& e, const char* id, const char* name, const char* portrait)
{
    // A new record, not the shared one of groups_.getGroup, so a search or recommendation result
    // does not touch what the manager holds for that group. The attribute names are passed in
    // because the two lists spell them differently (roomid and room_id).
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

// A QVariantMap needs text keys, so group 42 is stored under "42". Code that adds to such a map
// must form its key with QString::number too, as handleReceiveChangeGroupNickname does, or the
// group would end up with two entries.
QVariantMap nicknameMap(const LuvoXMPPGroupNicknames& nicknames)
{
    QVariantMap map;
    for (auto it = nicknames.begin(); it != nicknames.end(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

} // namespace

LuvoXMPPGroupInformation::LuvoXMPPGroupInformation(LuvoXMPPConnection& connection, LuvoXMPPEvents& list,
                                                   LuvoXMPPManager& groups)
    : connection_(connection), list_(list), groups_(groups)
{}

// The manager must already have its store when this is called, because the result is dereferenced
// at once.
LuvoXMPPCoreDataStorage& LuvoXMPPGroupInformation::storage() const
{
    return *groups_.xmppStorage();
}

// ---- Group detail and members ---------------------------------------------------------------------------

void LuvoXMPPGroupInformation::fetchGroupDetailInfo(int groupId)
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    request->addChild(XmlElement::element(QStringLiteral("query"), ns("disco#roominfo")));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleFetchGroupDetailInfo(reply); },
        LuvoXMPPEvents::failWith(events_.didNotReceiveFetchGroupDetailInfoMsg, groupId));
}

// Updates the manager's shared record of the group in place, so whoever holds that record sees the
// new details even before the event arrives. The group is known from the sender of the reply,
// since its address is the one the request went to.
void LuvoXMPPGroupInformation::handleFetchGroupDetailInfo(const XmlElementPtr& reply)
{
    const LuvoXMPPGroupObjectPtr group =
        groups_.getGroup(userPart(reply->attributeStringValue(QStringLiteral("from"))));
    // The query is taken by position, not by name. A reply without children is read as an empty
    // one, and the loop then does nothing.
    const XmlElementPtr query = reply->firstChild();
    QVariantList members;
    for (const XmlElementPtr& child : query ? query->children() : QList<XmlElementPtr>()) {
        // The identity attributes are mapped onto the record's fields by name, so a renamed field
        // stops being filled. The push type is read as 64 bits before it becomes a uint, which
        // keeps values above the int range.
        if (child->name() == u"identity")
            setJSONObjectValue(child->attributesAsDictionary(), *group);
        else if (child->name() == u"member")
            members.append(child->attributeIntValue(QStringLiteral("var")));
        else if (child->name() == u"pushtype")
            group->pushType = uint(child->attributeInt64Value(QStringLiteral("var")));
        else if (child->name() == u"hasnewnick")
            group->isNickSet = child->attributeBoolValue(QStringLiteral("var"));
    }
    // The member list is replaced as a whole after the loop, so members who left disappear. A
    // reply that names no member leaves an empty list.
    group->members = members;
    auto msg = makeXMPPMsg<LuvoXMPPGroupDetailInfoMsg>(reply, 8);
    msg->group = group;
    events_.didReceiveFetchGroupDetailInfoMsg.post(msg);
}

void LuvoXMPPGroupInformation::fetchGroupMemberList(int groupId)
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(groupId));
    request->addChild(XmlElement::element(QStringLiteral("query"), ns("disco#items")));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleFetchGroupMemberList(reply); },
        LuvoXMPPEvents::failWith(events_.didNotReceiveFetchMemberListMsg, groupId));
}

// Sorts the users by affiliation into a record of its own; the group record of the manager is not
// changed here, unlike in handleFetchGroupDetailInfo.
void LuvoXMPPGroupInformation::handleFetchGroupMemberList(const XmlElementPtr& reply)
{
    auto msg = makeXMPPMsg<LuvoXMPPMemberListMsg>(reply, 9);
    msg->groupID = userPart(reply->attributeStringValue(QStringLiteral("from")));
    const XmlElementPtr query = reply->firstChild();
    QVariantList admins, members;
    for (const XmlElementPtr& child : query ? query->children() : QList<XmlElementPtr>()) {
        const int user = userPart(child->attributeStringValue(QStringLiteral("jid")));
        const QString affiliation = child->attributeStringValue(QStringLiteral("affiliation"));
        // There is room for one owner, so the last one named stays. A user with an affiliation
        // other than these three is left out of the answer.
        if (affiliation == u"owner")
            msg->owner = user;
        else if (affiliation == u"administrator")
            admins.append(user);
        else if (affiliation == u"member")
            members.append(user);
    }
    msg->admins = admins;
    msg->members = members;
    events_.didReceiveFetchMemberListMsg.post(msg);
}

// ---- Another user's groups, search, recommendations -----------------------------------------------------

void LuvoXMPPGroupInformation::fetchUserGroupList(int userId)
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupServiceAddress());
    auto query = XmlElement::element(QStringLiteral("query"), ns("disco#items"));
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("userid"), userId);
    query->addChild(item);
    request->addChild(query);
    // The request goes to the group service, so the sender of the reply does not tell whose groups
    // these are. The user id is carried over from the request into the handler for that reason.
    connection_.sendIq(
        this, request, [this, userId](const XmlElementPtr& reply) { handleFetchUserGroupList(reply, userId); },
        LuvoXMPPEvents::failWith(events_.didNotFetchUserGroupList));
}

void LuvoXMPPGroupInformation::handleFetchUserGroupList(const XmlElementPtr& reply, int userId)
{
    auto msg = makeXMPPMsg<LuvoXMPPGroupListMsg>(reply);
    msg->userId = userId;
    const XmlElementPtr query = reply->firstChild();
    // Children with other names are skipped, and a reply without a query gives an empty list,
    // which is still posted as a success.
    for (const XmlElementPtr& item : query ? query->elementsForName(QStringLiteral("item")) : QList<XmlElementPtr>()) {
        msg->groupList.append(groupFromListItem(item));
    }
    events_.didFetchUserGroupList.post(msg);
}

void LuvoXMPPGroupInformation::searchGroup(int number)
{
    // A number that cannot be a group is dropped without a request, and neither the success nor
    // the failure event follows.
    if (number <= 0)
        return;
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupJIDGenerator(number));
    request->addChild(XmlElement::element(QStringLiteral("query"), ns("muc#searchgroup")));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleSearchGroup(reply); },
        LuvoXMPPEvents::failWith(events_.didNotReceiveSearchGroupMsg));
}

void LuvoXMPPGroupInformation::handleSearchGroup(const XmlElementPtr& reply)
{
    auto msg = makeXMPPMsg<LuvoXMPPSearchGroupMsg>(reply, 14);
    const XmlElementPtr query = reply->firstChild();
    const QList<XmlElementPtr> children = query ? query->children() : QList<XmlElementPtr>();
    // The count takes in all children of the query, whatever their name, so it can be larger than
    // the number of records built below. With one group, two further identities and one other
    // element it is 4, with 3 records.
    msg->rltCount = int(children.size());
    for (const XmlElementPtr& child : children) {
        if (child->name() != u"identity")
            continue;
        const LuvoXMPPGroupObjectPtr group = listedGroup(child, "roomid", "roomname", "portrait");
        // The identity whose section is "group" becomes the single found group; identities of
        // other sections are collected in ownerGroup, in the order of the reply. When no identity
        // has that section, msg->group is not set here.
        if (child->attributeStringValue(QStringLiteral("section")) == u"group")
            msg->group = group;
        else
            msg->ownerGroup.append(group);
    }
    events_.didReceiveSearchGroupMsg.post(msg);
}

void LuvoXMPPGroupInformation::recommendGroup()
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupAgentAddress());
    auto query = XmlElement::element(QStringLiteral("query"), ns("muc#recommend"));
    // The page sent is the one the service has reached so far; callers cannot choose it.
    query->addChild(textChild(QStringLiteral("pagenum"), QString::number(recommendGroupPage_)));
    request->addChild(query);
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleRecommendGroup(reply); },
        LuvoXMPPEvents::failWith(events_.didNotRecommendGroupMsg));
}

void LuvoXMPPGroupInformation::handleRecommendGroup(const XmlElementPtr& reply)
{
    // The page moves on when an answer arrives and not when the request is sent, so after a
    // failure the next call asks for the same page again. An answer with no groups moves it on as
    // well.
    ++recommendGroupPage_;
    auto msg = makeXMPPMsg<LuvoXMPPRecommendGroupListMsg>(reply);
    const XmlElementPtr query = reply->firstChild();
    // The groups are the children of the query's last child, so elements that come before that
    // list are ignored.
    const XmlElementPtr list = query ? query->lastChild() : nullptr;
    for (const XmlElementPtr& child : list ? list->children() : QList<XmlElementPtr>())
        msg->groupList.append(listedGroup(child, "room_id", "room_name", "room_portrait"));
    events_.didRecommendGroupMsg.post(msg);
}

// ---- Configuration, nickname, push type ------------------------------------------------------------------

void LuvoXMPPGroupInformation::configureGroupAndNameAndDescriptionAndPortrait(int groupId, const QString& name,
                                                                              const QString& desc,
                                                                              const QString& portrait)
{
    // The shared record is changed before the server has agreed, so screens show the new values at
    // once. Both callbacks hold the record, which keeps it alive until the request ends. An empty
    // argument means "leave as it is", so this method cannot clear a field; with all three empty,
    // a form without fields is still sent.
    const LuvoXMPPGroupObjectPtr group = groups_.getGroup(groupId);
    LuvoXMPPGroupObject& record = *group;
    // What the record held before, for the fields this request changes.
    std::optional<QString> previousName, previousDesc, previousPortrait;
    // Each value goes into the record at once, and into the form escaped as text.
    auto field = [](const char* var, const QString& value) {
        // Both values go in with one arg call, which fills the places in a single pass. A value
        // that itself contains "%2" is therefore kept as typed.
        return QStringLiteral("<field var=\"%1\"><value>%2</value></field>")
            .arg(QString::fromLatin1(var), XmlElement::escape(value));
    };
    QString nameField, descField, portraitField;
    if (!name.isEmpty()) {
        // The old value is kept as an optional so that "not changed" differs from "was empty": a
        // group that had no name gets its empty name back after a failure, while a field this
        // request left alone is not touched.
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
    // The same id goes into the text and to sendIq, because the reply to an iq carries the id of
    // its request and is matched by it.
    const QString elementId = XmppStream::generateUUID();
    // The three fields are already XML and must not be escaped again, while the addresses still
    // need it. The single arg call matters here too: with chained calls, a name containing "%6"
    // would have the portrait field inserted into it.
    const QString text = QStringLiteral("<iq type=\"set\" to=\"%1\" id=\"%2\" from=\"%3\"><query "
                                        "xmlns=\"http://jabber.org/protocol/muc#owner\"><x xmlns=\"jabber:x:data\" "
                                        "type=\"submit\">%4%5%6</x></query></iq>")
                             .arg(XmlElement::escape(LuvoXMPPHelper::groupJIDGenerator(groupId)), elementId,
                                  XmlElement::escape(connection_.myJID().full()), nameField, descField, portraitField);
    connection_.sendIq(
        this, elementId, text,
        [this, group](const XmlElementPtr& reply) {
            // The reply only confirms the change, so the record sent out is the one already
            // updated above.
            auto msg = makeXMPPMsg<LuvoXMPPConfiguredGroupMsg>(reply, 10);
            msg->group = group;
            events_.didConfigureGroupMsg.post(msg);
        },
        [group, previousName, previousDesc, previousPortrait,
         fail = LuvoXMPPEvents::failWith(events_.didNotConfigureGroupMsg, groupId)](
            const LuvoXMPPRequest::Failure& failure) {
            // Refused or unanswered: the record goes back to what it held, so that it never shows a
            // name the group does not have.
            if (previousName)
                group->name = *previousName;
            // An empty previous description is restored like any other, since the test is whether
            // a value was kept and not whether it has text.
            if (previousDesc)
                group->desc = *previousDesc;
            if (previousPortrait)
                group->portrait = *previousPortrait;
            // The failure event goes out on a later turn, so its subscribers find the record
            // already restored.
            fail(failure);
        });
}

// Asks the server for the change and reports the result, but writes neither the store nor
// dicUserInfo_. Those are updated by handleReceiveChangeGroupNickname when a notice of the change
// comes in.
void LuvoXMPPGroupInformation::changeNicknameForUserInGroup(const QString& nickname, int userId, int groupId)
{
    const QString elementId = XmppStream::generateUUID();
    // The user is named by the resource of the group's address: for user 34 it is the group's
    // address followed by /34. A notice of a nickname change is read by the same scheme.
    const QString to = QStringLiteral("%1/%2").arg(LuvoXMPPHelper::groupJIDGenerator(groupId)).arg(userId);
    // The nickname is typed by a user and sits inside an attribute, so it is escaped; a plain
    // quotation mark would otherwise end the attribute and break the stanza.
    const QString text = QStringLiteral("<iq type=\"get\" to=\"%1\" id=\"%2\" from=\"%3\"><query "
                                        "xmlns=\"http://jabber.org/protocol/muc#alternickname\"><item "
                                        "nick=\"%4\"/></query></iq>")
                             .arg(XmlElement::escape(to), elementId, XmlElement::escape(connection_.myJID().full()),
                                  XmlElement::escape(nickname));
    connection_.sendIq(
        this, elementId, text,
        [this, nickname, userId, groupId](const XmlElementPtr& reply) {
            // The event repeats the values of the request, because nothing in the reply is read
            // for them.
            auto msg = makeXMPPMsg<LuvoXMPPChangeGroupMemberNicknameMsg>(reply);
            msg->userId = userId;
            msg->groupID = groupId;
            msg->nickname = nickname;
            events_.didChangeGroupMemberNicknameMsg.post(msg);
        },
        LuvoXMPPEvents::failWith(events_.didNotChangeGroupMemberNicknameMsg, groupId));
}

void LuvoXMPPGroupInformation::setPushNotificationTypeForGroup(uint type, int groupId)
{
    auto request = connection_.iq(QStringLiteral("set"), LuvoXMPPHelper::groupJIDGenerator(groupId), false);
    auto query = XmlElement::element(QStringLiteral("query"), ns("muc#alterpushtype"));
    auto item = XmlElement::element(QStringLiteral("item"));
    // The cast to a signed 64-bit number keeps the full range of uint; 3000000000 would not fit in
    // an int.
    item->addAttribute(QStringLiteral("pushtype"), qint64(type));
    query->addChild(item);
    request->addChild(query);
    connection_.sendIq(
        this, request,
        [this, type, groupId](const XmlElementPtr& reply) {
            // The group's own record keeps its old pushType here. It takes the new one when
            // handleFetchGroupDetailInfo next reads it from the server.
            auto msg = makeXMPPMsg<LuvoXMPPSetPushNotificationTypeMsg>(reply);
            msg->notificationType = type;
            msg->groupID = groupId;
            events_.didSetPushNotificationType.post(msg);
        },
        LuvoXMPPEvents::failWith(events_.didNotSetPushNotificationType, groupId));
}

// ---- Member profiles ----------------------------------------------------------------------------------------

bool LuvoXMPPGroupInformation::isFresh(const LuvoXMPPMemberObjPtr& member) const
{
    // A profile whose nicknames have not been loaded is never fresh, however new its row is, so
    // that it is not shown without them.
    if (!member || !member->lastUpdate.isValid() || !member->hasNicknames)
        return false;
    // The limit is in seconds and the age in milliseconds. With a limit of 60, an age of 59999 is
    // fresh and 60000 is not; the double keeps fractions, so 0.5 means 500 ms.
    const qint64 age = Clock::now() - member->lastUpdate.toMSecsSinceEpoch();
    // A profile stamped after now (the clock was set back) is not known to be fresh.
    return age >= 0 && age < qint64(double(groups_.limits().intervalVCardUpdate) * 1000);
}

// Copies a stored row, which must not be null, into the cached member if there is one, so that
// holders of that object see the new values. The nicknames are left alone, as they are stored
// apart from the row. A newly made member is not put into the cache here; the callers do that.
LuvoXMPPMemberObjPtr LuvoXMPPGroupInformation::memberObjConverter(const LuvoXMPPMemberObjectPtr& stored)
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

void LuvoXMPPGroupInformation::fetchMemberDetailInfo(int userId)
{
    if (userId <= 0)
        return;
    // A cached member still has to pass the age check in onFetchMember, so an old one leads to a
    // server request instead of an event.
    if (const LuvoXMPPMemberObjPtr cached = dicUserInfo_.value(userId)) {
        onFetchMember(cached);
        return;
    }
    // The store answers on a later turn, when this object may be gone. The guard is tested again
    // in each nested completion for the same reason.
    QPointer<LuvoXMPPGroupInformation> guard(this);
    storage().fetchMemberCompletion(userId, [guard, userId](const LuvoXMPPMemberObjectPtr& stored) {
        if (!guard)
            return;
        if (!stored) {
            guard->fetchMemberDetailInfoFromServer(userId);
            return;
        }
        const LuvoXMPPMemberObjPtr member = guard->memberObjConverter(stored);
        guard->storage().fetchGroupNicknameCompletion(
            userId, [guard, member](const std::optional<LuvoXMPPGroupNicknames>& nicknames) {
                if (!guard)
                    return;
                // The store gives an empty optional when the user has no nickname rows, and this
                // then counts as "not loaded". onFetchMember will therefore ask the server, whose
                // answer can tell that there really are none.
                member->nicknames = nicknames ? nicknameMap(*nicknames) : QVariantMap();
                member->hasNicknames = nicknames.has_value();
                guard->onFetchMember(member);
            });
    });
}

// Delivers a fresh member, or asks the server for a new profile. The old data is not posted in the
// meantime, so subscribers hear nothing until the server's answer or failure.
void LuvoXMPPGroupInformation::onFetchMember(const LuvoXMPPMemberObjPtr& member)
{
    if (!isFresh(member)) {
        fetchMemberDetailInfoFromServer(member->userid);
        return;
    }
    // A member cached while the store was being read is kept, so that the object others may
    // already hold is not replaced.
    if (!dicUserInfo_.contains(member->userid))
        dicUserInfo_.insert(member->userid, member);
    // No stanza led to this event, hence the null.
    auto msg = makeXMPPMsg<LuvoXMPPFetchMemberDetailInfoMsg>(nullptr, 15);
    msg->member = member;
    events_.didFetchMemberDetailInfo.post(msg);
}

void LuvoXMPPGroupInformation::fetchMemberDetailInfoFromServer(int userId)
{
    // Also covers a stored or cached member whose id is not a real user number.
    if (userId <= 0)
        return;
    auto request =
        connection_.iq(QStringLiteral("get"), QStringLiteral("%1@%2").arg(userId).arg(LuvoXMPPHelper::host()), false);
    request->addChild(XmlElement::element(QStringLiteral("vCard"), kVCardNamespace));
    connection_.sendIq(
        this, request, [this](const XmlElementPtr& reply) { handleFetchMemberDetailInfoFromServer(reply); },
        LuvoXMPPEvents::failWith(events_.didNotFetchMemberDetailInfo));
}

void LuvoXMPPGroupInformation::handleFetchMemberDetailInfoFromServer(const XmlElementPtr& reply)
{
    const XmlElementPtr vCard = reply->elementForName(QStringLiteral("vCard"), kVCardNamespace);
    // An answer without profile data counts as a failure, although the request itself succeeded.
    // It must be caught before the store is asked to write an empty profile.
    if (!vCard || vCard->children().isEmpty()) {
        auto error = makeXMPPMsg<LuvoXMPPErrorMsg>(reply);
        events_.didNotFetchMemberDetailInfo.post(error);
        return;
    }
    // The id is taken from the card itself; a missing or unreadable one gives 0. It is used below
    // for the nickname rows, while the cache key comes from the saved row.
    const XmlElementPtr userIdElement = vCard->elementForName(QStringLiteral("userid"));
    const int userId = userIdElement ? userIdElement->stringValue().trimmed().toInt() : 0;
    const XmlElementPtr nicknames = vCard->elementForName(QStringLiteral("groupNicknames"));
    auto msg = makeXMPPMsg<LuvoXMPPFetchMemberDetailInfoMsg>(reply, 15);
    QPointer<LuvoXMPPGroupInformation> guard(this);
    // The profile is saved before it is shown, because the completed row brings the lastUpdate
    // time that isFresh needs. Without a row, the cache stays as it was.
    storage().handleFetchedMemberCompletion(
        vCard, [guard, userId, nicknames, msg](const LuvoXMPPMemberObjectPtr& stored) {
            if (!guard || !stored)
                return;
            const LuvoXMPPMemberObjPtr member = guard->memberObjConverter(stored);
            guard->dicUserInfo_.insert(member->userid, member);
            // Both ways out, with and without nicknames, end here. Setting hasNicknames even for
            // an empty map records that the server was asked, which lets isFresh accept the member
            // on the next fetch. The map replaces the old one, so groups missing from the answer
            // drop out of the cached member.
            auto deliver = [guard, member, msg](const LuvoXMPPGroupNicknames& map) {
                member->nicknames = nicknameMap(map);
                member->hasNicknames = true;
                msg->member = member;
                guard->events_.didFetchMemberDetailInfo.post(msg);
            };
            // A member without any group nickname still has a profile to show: it is delivered with an
            // empty nickname map.
            if (!nicknames || nicknames->children().isEmpty()) {
                deliver({});
                return;
            }
            // This second write starts after the profile row is saved, and the event waits for it,
            // so subscribers get the profile and its nicknames together.
            guard->storage().handleFetchedUserGroupMemberNicknameCompletion(
                userId, nicknames, [guard, deliver](const std::optional<LuvoXMPPGroupNicknames>& map) {
                    if (guard && map)
                        deliver(*map);
                });
        });
}

// Packs a user record as a vCard so that it takes the same way into the store as a server answer.
// No event is posted, and the cached member keeps the nicknames it had.
void LuvoXMPPGroupInformation::updateMemberDetailInfo(const UserInfo& user)
{
    auto vCard = XmlElement::element(QStringLiteral("vCard"), kVCardNamespace);
    vCard->addChild(textChild(QStringLiteral("userid"), QString::number(user.userId)));
    vCard->addChild(textChild(QStringLiteral("nickname"), user.nickname));
    vCard->addChild(textChild(QStringLiteral("gender"), QString::number(user.gender)));
    vCard->addChild(textChild(QStringLiteral("richLevel"), QString::number(user.richLevel)));
    vCard->addChild(textChild(QStringLiteral("actorLevel"), QString::number(user.actorLevel)));
    vCard->addChild(textChild(QStringLiteral("pp_128"), user.portrait_path_128));
    // Marks the card as update-only: a user who has no row yet gets none, the store completes with
    // null, and the cache stays unchanged.
    vCard->addChild(textChild(QStringLiteral("update"), QStringLiteral("1")));
    QPointer<LuvoXMPPGroupInformation> guard(this);
    storage().handleFetchedMemberCompletion(vCard, [guard](const LuvoXMPPMemberObjectPtr& stored) {
        if (!guard || !stored)
            return;
        const LuvoXMPPMemberObjPtr member = guard->memberObjConverter(stored);
        guard->dicUserInfo_.insert(member->userid, member);
    });
}

// ---- Notices ------------------------------------------------------------------------------------------------

void LuvoXMPPGroupInformation::handleReceiveChangeGroupNickname(const XmlElementPtr& presence)
{
    auto msg = makeXMPPMsg<LuvoXMPPChangeGroupMemberNicknameMsg>(presence);
    const XmppJID sender = XmppJID::jidWithString(presence->attributeStringValue(QStringLiteral("from")));
    // The sender is the member's address inside the group, so the parts are the reverse of a plain
    // user address: 12@host/34 means user 34 in group 12.
    msg->userId = sender.resource().toInt();
    msg->groupID = sender.user().toInt();
    const XmlElementPtr last = presence->lastChild();
    const XmlElementPtr item = last ? last->elementForName(QStringLiteral("item")) : nullptr;
    // A notice without an item gives an empty nickname, which is passed on to the store like any
    // other.
    msg->nickname = item ? item->attributeStringValue(QStringLiteral("nick")) : QString();
    // The notice is rebuilt in the form the store reads, a parent whose children carry groupid and
    // nickname, so that one store method serves both this notice and the profile answer.
    auto nicknames = XmlElement::element(QStringLiteral("groupNicknames"));
    auto entry = XmlElement::element(QStringLiteral("groupNickname"));
    entry->addAttribute(QStringLiteral("groupid"), msg->groupID);
    entry->addAttribute(QStringLiteral("nickname"), msg->nickname);
    nicknames->addChild(entry);
    QPointer<LuvoXMPPGroupInformation> guard(this);
    storage().handleFetchedUserGroupMemberNicknameCompletion(
        msg->userId, nicknames, [guard, msg](const std::optional<LuvoXMPPGroupNicknames>& stored) {
            // When the save failed or did not include this group, neither the cache nor the
            // subscribers are told, so they do not get ahead of the file.
            if (!guard || !stored || !stored->contains(msg->groupID))
                return;
            // The cache is looked up now and not before the save, since the member may have been
            // added while the store was working.
            const LuvoXMPPMemberObjPtr cached = guard->dicUserInfo_.value(msg->userId);
            // A member whose nicknames are not loaded is left alone; a single entry would look
            // like the whole set. Otherwise this group's entry is replaced and the other groups'
            // stay.
            if (cached && cached->hasNicknames) {
                QVariantMap copy = cached->nicknames;
                copy.insert(QString::number(msg->groupID), stored->value(msg->groupID));
                cached->nicknames = copy;
            }
            // The event is posted whether or not the member is cached, because a screen may show
            // the nickname without having fetched the profile.
            guard->events_.didReceiveChangeGroupMemberNicknameMsg.post(msg);
        });
}
