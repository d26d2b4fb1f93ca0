#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"

#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/user_defaults.h"

namespace {

const QString kProtocolBase = QStringLiteral("http://jabber.org/protocol/");

QString ns(const char* suffix)
{
    return kProtocolBase + QString::fromLatin1(suffix);
}

// The application's manager, when it installed one.
LuvoXMPPManager* installed = nullptr;

} // namespace

LuvoXMPPManager::LuvoXMPPManager(LuvoXMPPConnection& connection)
    : connection_(connection), xmppStorage_(QStringLiteral("CoreData_Luvo_XMPP"))
{
    connection_.addListener(this);
    xmppStorage_.setDelegate(this);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    auto integer = [&](const char* key) { return int(defaults.objectForKey(QString::fromLatin1(key)).toLongLong()); };
    limits_.canJoinCount = integer("maxCanJoinGroupNum");
    limits_.joinedCount = integer("joinedGroupCount");
    limits_.canCreateCount = integer("maxCanCreateGroupNum");
    limits_.createdCount = integer("createdGroupCount");
    limits_.lengthOfGroupNickMin = integer("minGroupNicknameLen");
    limits_.lengthOfGroupNickMax = integer("maxGroupNicknameLen");
    limits_.lengthOfGroupNameMin = integer("minRoomNameLen");
    limits_.lengthOfGroupNameMax = integer("maxRoomNameLen");
    limits_.lengthOfGroupDescMin = integer("minRoomDescLen");
    limits_.lengthOfGroupDescMax = integer("maxRoomDescLen");
    limits_.intervalVCardUpdate = defaults.objectForKey(QStringLiteral("vcardUpdateInterval")).toFloat();
}

LuvoXMPPManager::~LuvoXMPPManager()
{
    xmppStorage_.setDelegate(nullptr); // the store's queue may still ask about counts
    connection_.removeListener(this);
    if (installed == this)
        installed = nullptr;
}

LuvoXMPPManager* LuvoXMPPManager::sharedInstance()
{
    if (installed)
        return installed;
    static LuvoXMPPManager* own = new LuvoXMPPManager(*new LuvoXMPPConnection);
    return own;
}

void LuvoXMPPManager::install(LuvoXMPPManager* manager)
{
    installed = manager;
}

// ---- Addresses ------------------------------------------------------------------------------------

QString LuvoXMPPManager::ownSeat(int groupId) const
{
    return LuvoXMPPHelper::groupJIDGenerator(groupId) + u'/' + myJID().user();
}

bool LuvoXMPPManager::fromGroupService(const XmppJID& sender) const
{
    return sender.domain() == LuvoXMPPHelper::groupServiceAddress();
}

// ---- Login, connection, sign-out --------------------------------------------------------------------

void LuvoXMPPManager::resetGroupState()
{
    groupList_.clear();
    limits_.canJoinCount = limits_.joinedCount = limits_.canCreateCount = limits_.createdCount = 0;
    isLogin_ = false;
    enterRetries_.clear();
    ++loginGeneration_;
}

void LuvoXMPPManager::loginWithUserIDAndToken(int userId, const QString& token)
{
    if (userId != this->userId()) {
        // The announcements waiting for their messages were another account's.
        std::lock_guard lock(countMutex_);
        dicNotFetchedMessageCount_.clear();
    }
    connection_.login(userId, token);
}

void LuvoXMPPManager::reconnect()
{
    connection_.reconnect();
}

void LuvoXMPPManager::signOut()
{
    if (connection_.isConnected()) {
        for (const auto& group : groupList_) {
            auto presence = XmlElement::element(QStringLiteral("presence"));
            presence->addAttribute(QStringLiteral("type"), QStringLiteral("unavailable"));
            presence->addAttribute(QStringLiteral("from"), fullAddress());
            presence->addAttribute(QStringLiteral("to"), ownSeat(group->groupID));
            sendElement(presence);
        }
    }
    connection_.signOut();
}

void LuvoXMPPManager::connectionDidLogin()
{
    fetchLuvoXMPPConfiguration();
    fetchGroupList();
}

void LuvoXMPPManager::fetchGroupList()
{
    auto request = connection_.iq(QStringLiteral("get"), LuvoXMPPHelper::groupServiceAddress());
    auto query = XmlElement::element(QStringLiteral("query"), ns("disco#items"));
    auto item = XmlElement::element(QStringLiteral("item"));
    item->addAttribute(QStringLiteral("userid"), myJID().user());
    query->addChild(item);
    request->addChild(query);
    connection_.sendIq(this, request, [this](const XmlElementPtr& reply) { handleFetchGroupList(reply); });
}

void LuvoXMPPManager::handleFetchGroupList(const XmlElementPtr& reply)
{
    const XmlElementPtr query = reply->firstChild();
    const QList<XmlElementPtr> items = query ? query->elementsForName(QStringLiteral("item")) : QList<XmlElementPtr>();
    if (items.isEmpty()) {
        isLogin_ = true;
        events_.didLogin.post();
    }
    QList<LuvoXMPPGroupObjectPtr> list;
    for (const XmlElementPtr& item : items) {
        const LuvoXMPPGroupObjectPtr group = groupFromListItem(item);
        group->isOwner = group->createuserid == userId();
        list.append(group);
    }
    // The list is in place before the enters go out, so that a quick reply finds its group.
    groupList_ = list;
    for (const auto& group : list)
        enterGroupWithMsgType(group->groupID, 7);
    storeInfoFromGroupList(query ? query->elementForName(QStringLiteral("info")) : nullptr);
    membership_.checkGroupStatues();
}

void LuvoXMPPManager::enterGroupWithMsgType(int groupId, uint purpose)
{
    auto presence = XmlElement::element(QStringLiteral("presence"));
    const QString elementId = XmppStream::generateUUID();
    presence->addAttribute(QStringLiteral("id"), elementId);
    presence->addAttribute(QStringLiteral("from"), fullAddress());
    presence->addAttribute(QStringLiteral("to"), ownSeat(groupId));
    auto x = XmlElement::element(QStringLiteral("x"), ns("muc"));
    auto history = XmlElement::element(QStringLiteral("history"));
    history->addAttribute(QStringLiteral("maxstanzas"), 1);
    history->addAttribute(QStringLiteral("since"), xmppStorage_.fetchMostRecentMessageTimeGroup(userId(), groupId));
    x->addChild(history);
    presence->addChild(x);
    connection_.sendTracked(this, elementId, presence, [this, groupId, purpose](const XmlElementPtr& reply) {
        handleEnterGroup(reply, groupId, purpose);
    });
}

void LuvoXMPPManager::handleEnterGroup(const XmlElementPtr& reply, int requestedGroup, uint purpose)
{
    if (!reply)
        return;
    const XmppJID sender = XmppJID::jidWithString(reply->attributeStringValue(QStringLiteral("from")));
    if (reply->attributeStringValue(QStringLiteral("type")) == u"error") {
        if (purpose == 7) {
            // Sent again a few times, further apart each time, rather than at once and for ever.
            const int group = requestedGroup;
            const int tries = enterRetries_.value(group);
            if (tries >= kMaxEnterRetries)
                return;
            enterRetries_[group] = tries + 1;
            const quint64 generation = loginGeneration_;
            Clock::after(kEnterRetryDelayMs << tries, this, [this, group, generation] {
                if (generation == loginGeneration_ && connection_.isConnected())
                    enterGroupWithMsgType(group, 7);
            });
        } else if (purpose == 2) {
            membership_.handleEnterGroupRefusedForRecord(reply);
        }
        return;
    }
    const XmlElementPtr x = reply->elementForName(QStringLiteral("x"));
    const XmlElementPtr status = x ? x->elementForName(QStringLiteral("status")) : nullptr;
    if (!status || status->attributeIntValue(QStringLiteral("code")) != 110)
        return;
    const int groupId = sender.user().toInt();
    auto entered = makeXMPPMsg<LuvoXMPPEnteredGroupMsg>(reply);
    entered->groupID = groupId;
    const XmlElementPtr unread = x->elementForName(QStringLiteral("unreadmessage"));
    const int count = unread ? unread->attributeIntValue(QStringLiteral("count")) : 0;
    if (count > 0) {
        entered->unreadMsgCount = count;
        // The count is taken with the newest missed message, which the server replays after this:
        // when that one is new, it and the announced ones before it are unread; when the store
        // holds it already, or nothing newer than what the store holds comes (a server gone back to
        // an earlier copy of its history, an enter announced again), the announced messages were
        // counted when they first came, read or not.
        setNotFetchedMessageCountForGroup(count, groupId);
    }
    const LuvoXMPPGroupObjectPtr group = getGroup(groupId);
    group->isEntered = true;
    if (group->createuserid == userId())
        membership_.queryJoinGroup(groupId);
    if (purpose != 7)
        return;
    events_.didEnterGroup.post(entered);
    if (!isLogin_ && isAllGroupEntered()) {
        isLogin_ = true;
        events_.didLogin.post();
    }
}

LuvoXMPPGroupObjectPtr LuvoXMPPManager::getGroup(int groupId) const
{
    for (const auto& group : groupList_) {
        if (group->groupID == groupId)
            return group;
    }
    auto fresh = std::make_shared<LuvoXMPPGroupObject>();
    fresh->groupID = groupId;
    return fresh;
}

bool LuvoXMPPManager::isAllGroupEntered() const
{
    return std::all_of(groupList_.begin(), groupList_.end(), [](const auto& g) { return g->isEntered; });
}

void LuvoXMPPManager::addToGroupList(const LuvoXMPPGroupObjectPtr& group, bool created)
{
    groupList_.removeIf([&](const LuvoXMPPGroupObjectPtr& g) { return g->groupID == group->groupID; });
    groupList_.prepend(group);
    limits_.joinedCount += 1;
    if (created)
        limits_.createdCount += 1;
}

void LuvoXMPPManager::dropFromGroupList(int groupId, bool owned)
{
    groupList_.removeIf([&](const LuvoXMPPGroupObjectPtr& g) { return g->groupID == groupId; });
    limits_.joinedCount -= 1;
    if (owned)
        limits_.createdCount -= 1;
}

bool LuvoXMPPManager::isMemberOfGroup(int groupId) const
{
    return std::any_of(groupList_.begin(), groupList_.end(), [&](const auto& g) { return g->groupID == groupId; });
}

int LuvoXMPPManager::getNotFetchedMessageCount(int groupId)
{
    std::lock_guard lock(countMutex_);
    return dicNotFetchedMessageCount_.value(groupId);
}

void LuvoXMPPManager::resetNotFetchedMessageCount(int groupId)
{
    std::lock_guard lock(countMutex_);
    dicNotFetchedMessageCount_.remove(groupId);
}

void LuvoXMPPManager::setNotFetchedMessageCountForGroup(int count, int groupId)
{
    std::lock_guard lock(countMutex_);
    dicNotFetchedMessageCount_.insert(groupId, count);
}

// ---- What the stream tells --------------------------------------------------------------------------

void LuvoXMPPManager::connectionIsUnreachable()
{
    auto error = makeXMPPMsg<LuvoXMPPErrorMsg>();
    error->errorCode = -1;
    error->errorTitle = error->errorDesc =
        localizedString(QStringLiteral("Server connection exception, please try again later"));
    events_.networkDisconnected.post(error);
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
