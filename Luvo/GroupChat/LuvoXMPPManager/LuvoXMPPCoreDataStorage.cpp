#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"

#include "platform/clock.h"
#include "platform/string_table.h"
#include "platform/xmpp/xmpp_jid.h"

#include <algorithm>

namespace {

// Schema versions: each step brings the file one version forward.
const QStringList kMigrations = {
    QStringLiteral(
        "CREATE TABLE LuvoXMPPMessageObject (id INTEGER PRIMARY KEY, accountId INTEGER, groupId INTEGER,"
        " userId INTEGER, timestamp REAL, bodyStr TEXT, notfetchedCount INTEGER DEFAULT 0);"
        "CREATE INDEX LuvoXMPPMessageObjectByGroup ON LuvoXMPPMessageObject (accountId, groupId, timestamp);"
        "CREATE TABLE LuvoXMPPUnreadMessageCountObject (id INTEGER PRIMARY KEY, userId INTEGER, groupId INTEGER,"
        " count INTEGER);"
        "CREATE TABLE LuvoXMPPApplyMessageObject (id INTEGER PRIMARY KEY, userId INTEGER, groupId INTEGER,"
        " nickName TEXT, groupName TEXT, \"desc\" TEXT, state INTEGER, date REAL, unread INTEGER)"),
    QStringLiteral(
        "CREATE TABLE LuvoXMPPMemberObject (id INTEGER PRIMARY KEY, userid INTEGER, nickname TEXT, gender INTEGER,"
        " pp_128 TEXT, richLevel INTEGER, actorLevel INTEGER, lastUpdate INTEGER);"
        "CREATE INDEX LuvoXMPPMemberObjectByUser ON LuvoXMPPMemberObject (userid);"
        "CREATE TABLE LuvoXMPPGroupMemberNicknameObject (id INTEGER PRIMARY KEY, userid INTEGER, groupid INTEGER,"
        " nickname TEXT);"
        "CREATE INDEX LuvoXMPPGroupMemberNicknameObjectByUser ON LuvoXMPPGroupMemberNicknameObject (userid, groupid)"),
    QStringLiteral("CREATE TABLE LuvoXMPPDroppedGapObject (accountId INTEGER, groupId INTEGER, count INTEGER,"
                   " unread INTEGER, PRIMARY KEY (accountId, groupId))"),
};

const QString kMessageColumns = QStringLiteral(
    "SELECT id, accountId, groupId, userId, timestamp, bodyStr, notfetchedCount FROM LuvoXMPPMessageObject ");

LuvoXMPPMessageObjectPtr messageFromRow(const ManagedObjectContext::Row& row)
{
    auto m = std::make_shared<LuvoXMPPMessageObject>();
    m->objectID = row[0].toLongLong();
    m->accountId = row[1].toInt();
    m->groupId = row[2].toInt();
    m->userId = row[3].toInt();
    m->timestamp = row[4].toDouble();
    m->setBodyStr(row[5].toString());
    m->notfetchedCount = row[6].toInt();
    return m;
}

const char* const kDelayNamespace = "jabber:x:delay";

} // namespace

LuvoXMPPCoreDataStorage::LuvoXMPPCoreDataStorage(const QString& databaseFileName)
    : CoreDataStorage(databaseFileName, kMigrations)
{}

LuvoXMPPCoreDataStorage::~LuvoXMPPCoreDataStorage()
{
    // Queued work uses this object's members: it finishes before they go (what waits is bounded).
    executeBlock([](ManagedObjectContext*) {});
}

void LuvoXMPPCoreDataStorage::setDelegate(LuvoXMPPCoreDataStorageDelegate* delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

void LuvoXMPPCoreDataStorage::change(std::function<bool(ManagedObjectContext*)> work)
{
    scheduleBlock([work = std::move(work)](ManagedObjectContext* c) {
        if (!c)
            return;
        if (!work(c)) {
            c->rollback();
            return;
        }
        save(c);
    });
}

LuvoXMPPCoreDataStorage::MessageList LuvoXMPPCoreDataStorage::messagesWhere(ManagedObjectContext* c,
                                                                            const QString& where,
                                                                            const QVariantList& values, bool* ok)
{
    QVector<ManagedObjectContext::Row> rows;
    const bool fetched = c && c->fetch(kMessageColumns + where, values, &rows);
    if (ok)
        *ok = fetched;
    MessageList list;
    for (const auto& row : rows)
        list.append(messageFromRow(row));
    return list;
}

// ---- Messages -------------------------------------------------------------------------------------

qint64 LuvoXMPPCoreDataStorage::insertMessageFor(ManagedObjectContext* c, const XmlElementPtr& message, int account,
                                                 int dropped, int* announcedOut, bool* ok)
{
    *announcedOut = 0;
    const XmppJID sender = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from")));
    const int group = sender.user().toInt();
    const int user = sender.resource().toInt();
    const XmlElementPtr body = message->elementForName(QStringLiteral("body"));
    const QString bodyStr = body ? QString::fromUtf8(body->XMLString()) : QString();
    double time = double(message->attributeInt64Value(QStringLiteral("stamp")));
    const XmlElementPtr delay = message->elementForName(QStringLiteral("x"), QString::fromLatin1(kDelayNamespace));
    if (delay) {
        time = double(delay->attributeInt64Value(QStringLiteral("stamp")));
        // Held already when the sender's message of that id is (a history replayed again may carry
        // its links on another host), else when the same body is.
        const XmlElementPtr id = body ? body->elementForName(QStringLiteral("msgid")) : nullptr;
        const QString idText = id && !id->stringValue().isEmpty() ? QString::fromUtf8(id->XMLString()) : QString();
        QVector<ManagedObjectContext::Row> rows;
        if (!c->fetch(QStringLiteral("SELECT id FROM LuvoXMPPMessageObject WHERE groupId = ? AND accountId = ? AND "
                                     "userId = ? AND (bodyStr = ? OR (? <> '' AND instr(bodyStr, ?) > 0)) LIMIT 1"),
                      {group, account, user, bodyStr, idText, idText}, &rows)) {
            *ok = false;
            return 0;
        }
        if (!rows.isEmpty()) {
            std::lock_guard lock(delegateMutex_);
            if (delegate_)
                delegate_->resetNotFetchedMessageCount(group);
            return 0;
        }
    }
    int gap = dropped;
    // Refused messages kept with the rows (the application may have closed since) join the gap.
    QVector<ManagedObjectContext::Row> kept;
    if (!c->fetch(QStringLiteral("SELECT count, unread FROM LuvoXMPPDroppedGapObject WHERE accountId = ? AND "
                                 "groupId = ?"),
                  {account, group}, &kept) ||
        (!kept.isEmpty() &&
         (!c->execute(QStringLiteral("DELETE FROM LuvoXMPPDroppedGapObject WHERE accountId = ? AND groupId = ?"),
                      {account, group}) ||
          !addUnreadIn(c, kept[0][1].toInt(), account, group)))) {
        *ok = false;
        return 0;
    }
    if (!kept.isEmpty())
        gap += kept[0][0].toInt();
    if (delay) {
        std::lock_guard lock(delegateMutex_);
        const int announced = delegate_ ? delegate_->getNotFetchedMessageCount(group) : 0;
        if (announced >= 1) {
            gap += announced - 1;
            *announcedOut = announced;
            delegate_->resetNotFetchedMessageCount(group);
        }
    }
    if (!c->execute(QStringLiteral("INSERT INTO LuvoXMPPMessageObject (accountId, groupId, userId, timestamp, bodyStr, "
                                   "notfetchedCount) VALUES (?, ?, ?, ?, ?, ?)"),
                    {account, group, user, time, bodyStr, gap})) {
        *ok = false;
        return 0;
    }
    return c->lastInsertRowId();
}

void LuvoXMPPCoreDataStorage::handleIncomingMessageUserCompletion(
    const XmlElementPtr& message, int account, std::function<void(const LuvoXMPPMessageObjectPtr&, bool)> completion,
    UnreadChange unread)
{
    const int group = XmppJID::jidWithString(message->attributeStringValue(QStringLiteral("from"))).user().toInt();
    bool schedule = false;
    bool keepDropped = false;
    {
        std::lock_guard lock(arrivalsMutex_);
        if (int(arrivals_.size()) >= kMaxWaitingMessages) {
            // Past the bound a message is not stored. What waits stays small enough to store within
            // a second; the next message of the group that is kept records the gap, so the history
            // fetch brings these back, and adds what they would have added to the unread count.
            // Until then the gap is kept with the rows, in one write after what waits.
            Dropped& dropped = dropped_[{account, group}];
            ++dropped.count;
            dropped.unread += unread.stored;
            Dispatch::main(this, [completion = std::move(completion)] { completion(nullptr, false); });
            keepDropped = !droppedScheduled_;
            droppedScheduled_ = true;
        } else {
            arrivals_.push_back({message, account, std::move(completion), unread, dropped_.take({account, group})});
            schedule = !arrivalsScheduled_;
            arrivalsScheduled_ = true;
        }
    }
    if (keepDropped)
        scheduleKeepDropped();
    if (schedule) {
        QPointer<LuvoXMPPCoreDataStorage> guard(this);
        scheduleBlock([this, guard](ManagedObjectContext* c) { storeArrivals(c, guard); });
    }
}

int LuvoXMPPCoreDataStorage::waitingMessageCount()
{
    std::lock_guard lock(arrivalsMutex_);
    return int(arrivals_.size());
}

// Store queue: everything that arrived meanwhile, with the unread counts it changes, in
// transactions of up to kMessagesPerSave (one synced write each, not one per message). A batch that
// fails to save is stored again message by message, so one bad message costs only itself.
void LuvoXMPPCoreDataStorage::storeArrivals(ManagedObjectContext* c, const QPointer<LuvoXMPPCoreDataStorage>& guard)
{
    using Result = std::pair<LuvoXMPPMessageObjectPtr, bool>;
    for (;;) {
        std::vector<Arrival> batch;
        {
            std::lock_guard lock(arrivalsMutex_);
            while (!arrivals_.empty() && int(batch.size()) < kMessagesPerSave) {
                batch.push_back(std::move(arrivals_.front()));
                arrivals_.pop_front();
            }
            if (batch.empty()) {
                arrivalsScheduled_ = false;
                return;
            }
        }
        const auto insertAll = [&](size_t from, size_t to, std::vector<qint64>* ids) {
            bool ok = c != nullptr;
            for (size_t i = from; ok && i < to; ++i) {
                const Arrival& arrival = batch[i];
                int announced = 0;
                const qint64 id =
                    insertMessageFor(c, arrival.message, arrival.account, arrival.dropped.count, &announced, &ok);
                ids->push_back(id);
                // A replayed message that is new stands for the announced ones before it too.
                const int amount =
                    (id != 0 ? arrival.unread.stored * std::max(1, announced) : 0) + arrival.dropped.unread;
                if (ok && amount != 0) {
                    const int group =
                        XmppJID::jidWithString(arrival.message->attributeStringValue(QStringLiteral("from")))
                            .user()
                            .toInt();
                    ok = addUnreadIn(c, amount, arrival.account, group);
                }
            }
            if (ok && save(c))
                return true;
            if (c)
                c->rollback();
            return false;
        };
        std::vector<Result> results(batch.size(), Result{nullptr, false});
        std::vector<qint64> ids;
        if (insertAll(0, batch.size(), &ids)) {
            for (size_t i = 0; i < batch.size(); ++i)
                results[i] = {nullptr, true};
        } else {
            for (size_t i = 0; i < batch.size(); ++i) {
                std::vector<qint64> one;
                results[i].second = insertAll(i, i + 1, &one);
                ids.resize(i);
                ids.push_back(results[i].second ? one.front() : 0);
                if (!results[i].second)
                    keepAsDropped(batch[i]);
            }
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            if (results[i].second && ids[i] != 0) {
                const MessageList stored = messagesWhere(c, QStringLiteral("WHERE id = ?"), {ids[i]});
                results[i] = {stored.value(0), !stored.isEmpty()};
            }
        }
        Dispatch::main([guard, batch = std::move(batch), results = std::move(results)] {
            if (!guard)
                return;
            for (size_t i = 0; i < batch.size(); ++i)
                batch[i].completion(results[i].first, results[i].second);
        });
    }
}

// A message whose write failed joins the ones its group's next message carries as a gap.
void LuvoXMPPCoreDataStorage::keepAsDropped(const Arrival& arrival)
{
    const int group =
        XmppJID::jidWithString(arrival.message->attributeStringValue(QStringLiteral("from"))).user().toInt();
    bool keepDropped = false;
    {
        std::lock_guard lock(arrivalsMutex_);
        Dropped& dropped = dropped_[{arrival.account, group}];
        dropped.count += 1 + arrival.dropped.count;
        dropped.unread += arrival.unread.stored + arrival.dropped.unread;
        keepDropped = !droppedScheduled_;
        droppedScheduled_ = true;
    }
    if (keepDropped)
        scheduleKeepDropped();
}

// The messages left out since the last time, written with the rows in one transaction, where the
// group's next stored message takes them even after the application was closed. A failed write
// keeps them in memory, as before.
void LuvoXMPPCoreDataStorage::scheduleKeepDropped()
{
    scheduleBlock([this](ManagedObjectContext* c) {
        QMap<QPair<int, int>, Dropped> taken;
        {
            std::lock_guard lock(arrivalsMutex_);
            taken.swap(dropped_);
            droppedScheduled_ = false;
        }
        bool ok = c != nullptr;
        for (auto it = taken.cbegin(); ok && it != taken.cend(); ++it)
            ok = c->execute(QStringLiteral("INSERT INTO LuvoXMPPDroppedGapObject (accountId, groupId, count, unread) "
                                           "VALUES (?, ?, ?, ?) ON CONFLICT (accountId, groupId) DO UPDATE SET "
                                           "count = count + excluded.count, unread = unread + excluded.unread"),
                            {it.key().first, it.key().second, it->count, it->unread});
        if (ok && save(c))
            return;
        if (c)
            c->rollback();
        std::lock_guard lock(arrivalsMutex_);
        for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
            Dropped& dropped = dropped_[it.key()];
            dropped.count += it->count;
            dropped.unread += it->unread;
        }
    });
}

int LuvoXMPPCoreDataStorage::updateNotFetchedCountFor(ManagedObjectContext* c, const XmlElementPtr& item, int account,
                                                      bool* ok)
{
    const int group = XmppJID::jidWithString(item->attributeStringValue(QStringLiteral("from"))).user().toInt();
    const qint64 time = item->attributeInt64Value(QStringLiteral("timestamp"));
    QVector<ManagedObjectContext::Row> rows;
    if (!c->fetch(QStringLiteral("SELECT id, notfetchedCount FROM LuvoXMPPMessageObject WHERE groupId = ? AND "
                                 "accountId = ? AND timestamp > ? ORDER BY timestamp ASC LIMIT 1"),
                  {group, account, double(time)}, &rows)) {
        *ok = false;
        return 0;
    }
    if (rows.isEmpty())
        return 0;
    if (!c->execute(QStringLiteral("UPDATE LuvoXMPPMessageObject SET notfetchedCount = 0 WHERE id = ?"), {rows[0][0]}))
        *ok = false;
    return rows[0][1].toInt();
}

void LuvoXMPPCoreDataStorage::handleFetchedMessageUserCompletion(
    const QList<XmlElementPtr>& items, int account, std::function<void(const MessageList&, bool)> completion)
{
    using Result = std::pair<MessageList, bool>;
    scheduleBlock<Result>(
        [this, items, account](ManagedObjectContext* c) -> Result {
            bool ok = c != nullptr;
            QList<qint64> ids;
            if (ok && !items.isEmpty()) {
                const int gap = updateNotFetchedCountFor(c, items.last(), account, &ok);
                for (const XmlElementPtr& item : items) {
                    if (!ok)
                        break;
                    const int group =
                        XmppJID::jidWithString(item->attributeStringValue(QStringLiteral("from"))).user().toInt();
                    // The attribute's text is the body fragment, escaped once more. Kept in the same
                    // compact form as a live message's body, so that duplicates compare equal.
                    QString bodyStr =
                        QStringLiteral("<body>%1</body>").arg(XmlElement::unescape(item->attributeStringValue("body")));
                    if (const XmlElementPtr body = XmlElement::parse(bodyStr.toUtf8()))
                        bodyStr = QString::fromUtf8(body->XMLString());
                    ok = c->execute(QStringLiteral("INSERT INTO LuvoXMPPMessageObject (accountId, groupId, userId, "
                                                   "timestamp, bodyStr, notfetchedCount) VALUES (?, ?, ?, ?, ?, 0)"),
                                    {account, group, item->attributeIntValue(QStringLiteral("nickname")),
                                     double(item->attributeInt64Value(QStringLiteral("timestamp"))), bodyStr});
                    ids.append(c->lastInsertRowId());
                }
                if (ok)
                    ok = c->execute(QStringLiteral("UPDATE LuvoXMPPMessageObject SET notfetchedCount = ? WHERE id = ?"),
                                    {std::max(0, gap - int(items.size())), ids.first()});
            }
            if (!ok || !save(c)) {
                if (c)
                    c->rollback();
                return {{}, false};
            }
            MessageList stored;
            for (const qint64 id : ids)
                stored += messagesWhere(c, QStringLiteral("WHERE id = ?"), {id});
            return {stored, true};
        },
        [completion = std::move(completion)](Result r) { completion(r.first, r.second); });
}

void LuvoXMPPCoreDataStorage::fetchMessageGroupSinceCompletion(
    int account, int group, double since, std::function<void(const std::optional<MessageList>&)> completion)
{
    scheduleBlock<std::optional<MessageList>>(
        [this, account, group, since](ManagedObjectContext* c) -> std::optional<MessageList> {
            bool ok = false;
            const MessageList newestFirst =
                since == 0 ? messagesWhere(c,
                                           QStringLiteral("WHERE groupId = ? AND accountId = ? "
                                                          "ORDER BY timestamp DESC LIMIT %1")
                                               .arg(kPageSize),
                                           {group, account}, &ok)
                           : messagesWhere(c,
                                           QStringLiteral("WHERE groupId = ? AND accountId = ? AND timestamp <= ? "
                                                          "ORDER BY timestamp DESC LIMIT %1")
                                               .arg(kPageSize + 1),
                                           {group, account, since}, &ok);
            if (!ok)
                return std::nullopt;
            MessageList page;
            for (const auto& m : newestFirst) {
                page.prepend(m);
                if (m->notfetchedCount != 0)
                    break; // older rows lie beyond a gap
            }
            return page;
        },
        std::move(completion));
}

void LuvoXMPPCoreDataStorage::deleteAllMessagesGroup(int account, int group)
{
    change([account, group](ManagedObjectContext* c) {
        return c->execute(QStringLiteral("DELETE FROM LuvoXMPPMessageObject WHERE groupId = ? AND accountId = ?"),
                          {group, account});
    });
}

qint64 LuvoXMPPCoreDataStorage::fetchMostRecentMessageTimeGroup(int account, int group)
{
    qint64 time = 0;
    executeBlock([&](ManagedObjectContext* c) {
        QVector<ManagedObjectContext::Row> rows;
        if (c &&
            c->fetch(QStringLiteral("SELECT MAX(timestamp) FROM LuvoXMPPMessageObject WHERE groupId = ? AND "
                                    "accountId = ?"),
                     {group, account}, &rows) &&
            !rows.isEmpty())
            time = qint64(rows[0][0].toDouble());
    });
    return time;
}

void LuvoXMPPCoreDataStorage::setAudioPlayed(const LuvoXMPPMessageObjectPtr& message)
{
    if (!message || message->msgType() != 23 || message->isAudioPlayed() || !message->body())
        return;
    const XmlElementPtr body = message->body()->copy();
    auto played = XmlElement::element(QStringLiteral("played"));
    played->setStringValue(QStringLiteral("1"));
    body->addChild(played);
    const QString before = message->bodyStr();
    message->setBody(body);
    const QString after = message->bodyStr();
    const qint64 id = message->objectID;
    bool ok = false;
    executeBlock([&](ManagedObjectContext* c) {
        ok = c &&
             c->execute(QStringLiteral("UPDATE LuvoXMPPMessageObject SET bodyStr = ? WHERE id = ?"), {after, id}) &&
             save(c);
        if (c && !ok)
            c->rollback();
    });
    if (!ok)
        message->setBodyStr(before); // the object stays what the file holds
}

LuvoXMPPCoreDataStorage::MessageList LuvoXMPPCoreDataStorage::messages(int group, int account)
{
    MessageList list;
    executeBlock([&](ManagedObjectContext* c) {
        list = messagesWhere(c, QStringLiteral("WHERE groupId = ? AND accountId = ? ORDER BY timestamp ASC, id ASC"),
                             {group, account});
    });
    return list;
}

// ---- Unread counts ----------------------------------------------------------------------------------

bool LuvoXMPPCoreDataStorage::addUnreadIn(ManagedObjectContext* c, int amount, int account, int group)
{
    QVector<ManagedObjectContext::Row> rows;
    if (!c->fetch(QStringLiteral("SELECT id, count FROM LuvoXMPPUnreadMessageCountObject WHERE userId = ? AND "
                                 "groupId = ? LIMIT 1"),
                  {account, group}, &rows))
        return false;
    // A count is never below 0: taking back more than was counted leaves nothing unread.
    if (rows.isEmpty())
        return c->execute(QStringLiteral("INSERT INTO LuvoXMPPUnreadMessageCountObject (userId, groupId, count) "
                                         "VALUES (?, ?, ?)"),
                          {account, group, std::max(0, amount)});
    return c->execute(QStringLiteral("UPDATE LuvoXMPPUnreadMessageCountObject SET count = ? WHERE id = ?"),
                      {std::max(0, rows[0][1].toInt() + amount), rows[0][0]});
}

void LuvoXMPPCoreDataStorage::addUnreadMessageCountUserGroup(int amount, int account, int group)
{
    change([amount, account, group](ManagedObjectContext* c) { return addUnreadIn(c, amount, account, group); });
}

void LuvoXMPPCoreDataStorage::resetUnreadMessageCountGroup(int account, int group)
{
    change([account, group](ManagedObjectContext* c) {
        return c->execute(
            QStringLiteral("UPDATE LuvoXMPPUnreadMessageCountObject SET count = 0 WHERE userId = ? AND groupId = ?"),
            {account, group});
    });
}

void LuvoXMPPCoreDataStorage::deleteUnreadMessageCountGroup(int account, int group)
{
    change([account, group](ManagedObjectContext* c) {
        return c->execute(
            QStringLiteral("DELETE FROM LuvoXMPPUnreadMessageCountObject WHERE userId = ? AND groupId = ?"),
            {account, group});
    });
}

int LuvoXMPPCoreDataStorage::unreadMessageCount(int account, int group)
{
    int count = 0;
    executeBlock([&](ManagedObjectContext* c) {
        QVector<ManagedObjectContext::Row> rows;
        if (c &&
            c->fetch(QStringLiteral("SELECT count FROM LuvoXMPPUnreadMessageCountObject WHERE userId = ? AND "
                                    "groupId = ? LIMIT 1"),
                     {account, group}, &rows) &&
            !rows.isEmpty())
            count = rows[0][0].toInt();
    });
    return count;
}

// ---- Summary ------------------------------------------------------------------------------------------

namespace {

// What the summary shows for a message: its text, or a word for a picture or a voice; `system` is set
// for a system notice.
QString summaryContent(const LuvoXMPPMessageObject& m, bool* system)
{
    switch (m.msgType()) {
    case 10: *system = true; return m.systemNotice();
    case 21: return m.text();
    case 22: return localizedString(QStringLiteral("Send a pic"));
    case 23: return localizedString(QStringLiteral("Send an audio"));
    case 24: return m.getGifName();
    default: return QString();
    }
}

// The applications' row: the newest application (nickName, groupName, date) under the owner's id, and
// the unread applications to all the `owned` groups.
LuvoXMPPGroupMostRecentMessageObjectPtr
applicationsRow(ManagedObjectContext* c, const ManagedObjectContext::Row& latest, int owner, const QVariantList& owned)
{
    auto row = std::make_shared<LuvoXMPPGroupMostRecentMessageObject>();
    row->groupId = owner;
    row->msgTimestamp = latest[2].toDouble();
    row->msgContent = localizedString(QStringLiteral("%@ apply join %@"));
    qsizetype at = 0;
    for (const QVariant& text : {latest[0], latest[1]}) {
        if ((at = row->msgContent.indexOf(QStringLiteral("%@"), at)) < 0)
            break;
        row->msgContent.replace(at, 2, text.toString());
        at += text.toString().size();
    }
    // Bound one by one: the list of groups never becomes SQL text.
    QVector<ManagedObjectContext::Row> found;
    if (c->fetch(QStringLiteral("SELECT COUNT(*) FROM LuvoXMPPApplyMessageObject WHERE groupId IN (%1) AND "
                                "unread = 1")
                     .arg(QStringList(owned.size(), QStringLiteral("?")).join(u',')),
                 owned, &found) &&
        !found.isEmpty())
        row->unreadCount = found[0][0].toInt();
    return row;
}

} // namespace

// The group's row: its newest message and its unread count; null when the group has no message.
LuvoXMPPGroupMostRecentMessageObjectPtr LuvoXMPPCoreDataStorage::newestMessageRow(ManagedObjectContext* c, int account,
                                                                                  int group, const QString& name,
                                                                                  const QString& portrait)
{
    const MessageList newest = messagesWhere(
        c, QStringLiteral("WHERE groupId = ? AND accountId = ? ORDER BY timestamp DESC LIMIT 1"), {group, account});
    if (newest.isEmpty())
        return nullptr;
    const LuvoXMPPMessageObjectPtr& m = newest[0];
    auto row = std::make_shared<LuvoXMPPGroupMostRecentMessageObject>();
    row->groupId = m->groupId;
    row->groupName = name;
    row->groupPortrait = portrait;
    row->userId = m->userId;
    row->msgTimestamp = m->timestamp;
    bool system = false;
    row->msgContent = summaryContent(*m, &system);
    if (system)
        row->isSystemMsg = true;
    QVector<ManagedObjectContext::Row> found;
    if (c->fetch(QStringLiteral("SELECT count FROM LuvoXMPPUnreadMessageCountObject WHERE userId = ? "
                                "AND groupId = ? LIMIT 1"),
                 {account, group}, &found) &&
        !found.isEmpty())
        row->unreadCount = found[0][0].toInt();
    return row;
}

void LuvoXMPPCoreDataStorage::fetchMostRecentMessageGroupsCompletion(
    int account, const QList<LuvoXMPPGroupObjectPtr>& groups,
    std::function<void(const QList<LuvoXMPPGroupMostRecentMessageObjectPtr>&)> completion)
{
    // Plain copies of what the summary reads, so that the records stay the main thread's.
    struct Group {
        int id;
        QString name, portrait;
        bool owned;
        int owner;
    };
    QList<Group> list;
    for (const auto& g : groups)
        list.append({g->groupID, g->name, g->portrait, g->isOwner && g->status == 0, g->createuserid});
    using Rows = QList<LuvoXMPPGroupMostRecentMessageObjectPtr>;
    scheduleBlock<Rows>(
        [this, account, list](ManagedObjectContext* c) {
            Rows rows;
            if (!c)
                return rows;
            QVector<ManagedObjectContext::Row> found;
            QVariantList owned;
            std::optional<ManagedObjectContext::Row> latest; // nickName, groupName, date
            int latestOwner = 0;
            for (const Group& g : list) {
                if (const auto row = newestMessageRow(c, account, g.id, g.name, g.portrait))
                    rows.append(row);
                if (!g.owned)
                    continue;
                owned.append(g.id);
                if (c->fetch(QStringLiteral("SELECT nickName, groupName, date FROM LuvoXMPPApplyMessageObject WHERE "
                                            "groupId = ? ORDER BY date DESC LIMIT 1"),
                             {g.id}, &found) &&
                    !found.isEmpty() && (!latest || found[0][2].toDouble() > (*latest)[2].toDouble())) {
                    latest = found[0];
                    latestOwner = g.owner;
                }
            }
            if (latest)
                rows.append(applicationsRow(c, *latest, latestOwner, owned));
            return rows;
        },
        std::move(completion));
}

// ---- Join applications --------------------------------------------------------------------------------

void LuvoXMPPCoreDataStorage::insertOrUpdateApply(ManagedObjectContext* c, const LuvoXMPPApplyJoinGroupMsgPtr& a,
                                                  bool* ok)
{
    QVector<ManagedObjectContext::Row> rows;
    if (!c->fetch(QStringLiteral("SELECT id, state FROM LuvoXMPPApplyMessageObject WHERE userId = ? AND groupId = ? "
                                 "ORDER BY date DESC LIMIT 1"),
                  {a->applicationID, a->groupID}, &rows)) {
        *ok = false;
        return;
    }
    const QVariantList values = {a->applicationID, a->nickname, a->desc, a->date, a->groupID, a->groupName};
    // A waiting application is replaced; after a settled one the applicant may wait again.
    if (!rows.isEmpty() && rows[0][1].toInt() == 0)
        *ok = c->execute(QStringLiteral("UPDATE LuvoXMPPApplyMessageObject SET userId = ?, nickName = ?, \"desc\" = ?, "
                                        "date = ?, groupId = ?, groupName = ?, state = 0, unread = 1 WHERE id = ?"),
                         values + QVariantList{rows[0][0]});
    else
        *ok = c->execute(QStringLiteral("INSERT INTO LuvoXMPPApplyMessageObject (userId, nickName, \"desc\", date, "
                                        "groupId, groupName, state, unread) VALUES (?, ?, ?, ?, ?, ?, 0, 1)"),
                         values);
}

void LuvoXMPPCoreDataStorage::handleApplyMessageCompletion(const LuvoXMPPApplyJoinGroupMsgPtr& apply,
                                                           std::function<void()> completion)
{
    scheduleBlock<bool>(
        [this, apply](ManagedObjectContext* c) {
            bool ok = c != nullptr;
            if (ok)
                insertOrUpdateApply(c, apply, &ok);
            if (ok && save(c))
                return true;
            if (c)
                c->rollback();
            return false;
        },
        [completion = std::move(completion)](bool) {
            if (completion)
                completion();
        });
}

void LuvoXMPPCoreDataStorage::handleOfflineApplyMessage(const QList<LuvoXMPPApplyJoinGroupMsgPtr>& applies)
{
    change([this, applies](ManagedObjectContext* c) {
        bool ok = true;
        for (const auto& a : applies) {
            if (ok)
                insertOrUpdateApply(c, a, &ok);
        }
        return ok;
    });
}

void LuvoXMPPCoreDataStorage::updateApplyStateGroupState(int applicant, int group, int state)
{
    change([applicant, group, state](ManagedObjectContext* c) {
        return c->execute(QStringLiteral("UPDATE LuvoXMPPApplyMessageObject SET state = ? WHERE id = (SELECT id FROM "
                                         "LuvoXMPPApplyMessageObject WHERE userId = ? AND groupId = ? ORDER BY date "
                                         "DESC LIMIT 1)"),
                          {state, applicant, group});
    });
}

void LuvoXMPPCoreDataStorage::deleteGroupApplication(int group)
{
    change([group](ManagedObjectContext* c) {
        return c->execute(QStringLiteral("DELETE FROM LuvoXMPPApplyMessageObject WHERE groupId = ?"), {group});
    });
}

namespace {

// "?, ?, ?" for a list bound value by value.
QString marks(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

QVariantList values(const QList<int>& numbers)
{
    QVariantList list;
    for (int n : numbers)
        list.append(n);
    return list;
}

} // namespace

std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>
LuvoXMPPCoreDataStorage::applicationsWhere(ManagedObjectContext* c, const QString& where, const QVariantList& values)
{
    QVector<ManagedObjectContext::Row> rows;
    if (!c || !c->fetch(QStringLiteral("SELECT id, userId, groupId, nickName, groupName, \"desc\", state, date, unread "
                                       "FROM LuvoXMPPApplyMessageObject ") +
                            where,
                        values, &rows))
        return std::nullopt;
    QList<LuvoXMPPApplyMessageObjectPtr> list;
    for (const auto& row : rows) {
        auto a = std::make_shared<LuvoXMPPApplyMessageObject>();
        a->objectID = row[0].toLongLong();
        a->userId = row[1].toInt();
        a->groupId = row[2].toInt();
        a->nickName = row[3].toString();
        a->groupName = row[4].toString();
        a->desc = row[5].toString();
        a->state = row[6].toInt();
        a->date = row[7].toDouble();
        a->unread = row[8].toBool();
        list.append(a);
    }
    return list;
}

QList<LuvoXMPPApplyMessageObjectPtr> LuvoXMPPCoreDataStorage::applications()
{
    QList<LuvoXMPPApplyMessageObjectPtr> list;
    executeBlock([&](ManagedObjectContext* c) {
        list = applicationsWhere(c, QStringLiteral("ORDER BY date DESC, id DESC"), {}).value_or(list);
    });
    return list;
}

void LuvoXMPPCoreDataStorage::fetchJoinGroupApplicationsPageCompletion(
    const QList<int>& groups, int page,
    std::function<void(const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>&)> completion)
{
    scheduleBlock<std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>>(
        [this, groups, page](ManagedObjectContext* c) {
            return applicationsWhere(
                c,
                QStringLiteral("WHERE groupId IN (%1) ORDER BY date DESC, id DESC LIMIT ? OFFSET ?")
                    .arg(marks(groups.size())),
                values(groups) + QVariantList{kPageSize, std::max(0, page - 1) * kPageSize});
        },
        std::move(completion));
}

void LuvoXMPPCoreDataStorage::deleteAllApplications(const QList<int>& groups)
{
    change([groups](ManagedObjectContext* c) {
        return c->execute(
            QStringLiteral("DELETE FROM LuvoXMPPApplyMessageObject WHERE groupId IN (%1)").arg(marks(groups.size())),
            values(groups));
    });
}

void LuvoXMPPCoreDataStorage::resetUnreadApplicationCount(const QList<int>& groups)
{
    change([groups](ManagedObjectContext* c) {
        return c->execute(QStringLiteral("UPDATE LuvoXMPPApplyMessageObject SET unread = 0 WHERE groupId IN (%1)")
                              .arg(marks(groups.size())),
                          values(groups));
    });
}

void LuvoXMPPCoreDataStorage::deleteApplication(const LuvoXMPPApplyMessageObjectPtr& application)
{
    if (!application)
        return;
    const qint64 id = application->objectID;
    change([id](ManagedObjectContext* c) {
        return c->execute(QStringLiteral("DELETE FROM LuvoXMPPApplyMessageObject WHERE id = ?"), {id});
    });
}

// ---- Member profiles and group nicknames ----------------------------------------------------------------

namespace {

QString childText(const XmlElementPtr& element, const char* name)
{
    const XmlElementPtr child = element ? element->elementForName(QString::fromLatin1(name)) : nullptr;
    return child ? child->stringValue().trimmed() : QString();
}

int childInt(const XmlElementPtr& element, const char* name)
{
    return childText(element, name).toInt();
}

} // namespace

LuvoXMPPMemberObjectPtr LuvoXMPPCoreDataStorage::fetchMember(ManagedObjectContext* c, const QString& where,
                                                             const QVariantList& values)
{
    QVector<ManagedObjectContext::Row> rows;
    if (!c ||
        !c->fetch(QStringLiteral("SELECT id, userid, nickname, gender, pp_128, richLevel, actorLevel, lastUpdate "
                                 "FROM LuvoXMPPMemberObject ") +
                      where,
                  values, &rows) ||
        rows.isEmpty())
        return nullptr;
    const auto& row = rows.last();
    auto m = std::make_shared<LuvoXMPPMemberObject>();
    m->objectID = row[0].toLongLong();
    m->userid = row[1].toInt();
    m->nickname = row[2].toString();
    m->gender = row[3].toInt();
    m->pp_128 = row[4].toString();
    m->richLevel = row[5].toInt();
    m->actorLevel = row[6].toInt();
    if (!row[7].isNull())
        m->lastUpdate = QDateTime::fromMSecsSinceEpoch(row[7].toLongLong());
    return m;
}

qint64 LuvoXMPPCoreDataStorage::insertOrUpdateMember(ManagedObjectContext* c, const XmlElementPtr& vCard, bool* ok)
{
    const int userId = childInt(vCard, "userid");
    QVector<ManagedObjectContext::Row> rows;
    if (!c->fetch(QStringLiteral("SELECT id FROM LuvoXMPPMemberObject WHERE userid = ? ORDER BY id"), {userId},
                  &rows)) {
        *ok = false;
        return 0;
    }
    // An element marked as an update only refreshes a profile already held.
    if (rows.isEmpty() && childInt(vCard, "update") == 1)
        return 0;
    const QString prefix = childText(vCard, "pp_prefix");
    const QString portrait = prefix.isEmpty() ? childText(vCard, "pp_128") : prefix + childText(vCard, "pp_128");
    const QVariantList values = {userId,
                                 childText(vCard, "nickname"),
                                 childInt(vCard, "gender"),
                                 childInt(vCard, "actorLevel"),
                                 childInt(vCard, "richLevel"),
                                 portrait,
                                 Clock::now()};
    if (rows.isEmpty()) {
        *ok = c->execute(QStringLiteral("INSERT INTO LuvoXMPPMemberObject (userid, nickname, gender, actorLevel, "
                                        "richLevel, pp_128, lastUpdate) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         values);
        return *ok ? c->lastInsertRowId() : 0;
    }
    const qint64 id = rows.last()[0].toLongLong();
    *ok =
        c->execute(QStringLiteral("UPDATE LuvoXMPPMemberObject SET userid = ?, nickname = ?, gender = ?, actorLevel = "
                                  "?, richLevel = ?, pp_128 = ?, lastUpdate = ? WHERE id = ?"),
                   values + QVariantList{id});
    return *ok ? id : 0;
}

void LuvoXMPPCoreDataStorage::handleFetchedMemberCompletion(
    const XmlElementPtr& vCard, std::function<void(const LuvoXMPPMemberObjectPtr&)> completion)
{
    // A copy: the element stays the caller's thread's.
    const XmlElementPtr element = vCard ? vCard->copy() : nullptr;
    scheduleBlock<LuvoXMPPMemberObjectPtr>(
        [this, element](ManagedObjectContext* c) -> LuvoXMPPMemberObjectPtr {
            if (!c || !element)
                return nullptr;
            bool ok = true;
            const qint64 id = insertOrUpdateMember(c, element, &ok);
            // A row that did not reach the file is never handed out.
            if (!ok || !save(c)) {
                c->rollback();
                return nullptr;
            }
            return id ? fetchMember(c, QStringLiteral("WHERE id = ?"), {id}) : nullptr;
        },
        std::move(completion));
}

bool LuvoXMPPCoreDataStorage::insertOrUpdateUserNickname(ManagedObjectContext* c, int userId,
                                                         const XmlElementPtr& element, LuvoXMPPGroupNicknames* written)
{
    for (const XmlElementPtr& child : element->children()) {
        const int group = child->attributeIntValue(QStringLiteral("groupid"));
        const QString nickname = child->attributeStringValue(QStringLiteral("nickname"));
        QVector<ManagedObjectContext::Row> rows;
        if (!c->fetch(
                QStringLiteral("SELECT id FROM LuvoXMPPGroupMemberNicknameObject WHERE userid = ? AND groupid = ? "
                               "ORDER BY id DESC LIMIT 1"),
                {userId, group}, &rows))
            return false;
        const bool done =
            rows.isEmpty()
                ? c->execute(QStringLiteral("INSERT INTO LuvoXMPPGroupMemberNicknameObject (userid, groupid, nickname) "
                                            "VALUES (?, ?, ?)"),
                             {userId, group, nickname})
                : c->execute(QStringLiteral("UPDATE LuvoXMPPGroupMemberNicknameObject SET nickname = ? WHERE id = ?"),
                             {nickname, rows[0][0]});
        if (!done)
            return false;
        written->insert(group, nickname);
    }
    return true;
}

void LuvoXMPPCoreDataStorage::handleFetchedUserGroupMemberNicknameCompletion(
    int userId, const XmlElementPtr& element,
    std::function<void(const std::optional<LuvoXMPPGroupNicknames>&)> completion)
{
    const XmlElementPtr copy = element ? element->copy() : nullptr;
    using Result = std::optional<LuvoXMPPGroupNicknames>;
    scheduleBlock<Result>(
        [this, userId, copy](ManagedObjectContext* c) -> Result {
            if (!c || !copy || copy->children().isEmpty())
                return std::nullopt;
            LuvoXMPPGroupNicknames written;
            if (!insertOrUpdateUserNickname(c, userId, copy, &written) || !save(c)) {
                c->rollback();
                return std::nullopt;
            }
            return written;
        },
        std::move(completion));
}

void LuvoXMPPCoreDataStorage::fetchMemberCompletion(int userId,
                                                    std::function<void(const LuvoXMPPMemberObjectPtr&)> completion)
{
    scheduleBlock<LuvoXMPPMemberObjectPtr>(
        [this, userId](ManagedObjectContext* c) {
            return fetchMember(c, QStringLiteral("WHERE userid = ? ORDER BY id"), {userId});
        },
        std::move(completion));
}

void LuvoXMPPCoreDataStorage::fetchGroupNicknameCompletion(
    int userId, std::function<void(const std::optional<LuvoXMPPGroupNicknames>&)> completion)
{
    using Result = std::optional<LuvoXMPPGroupNicknames>;
    scheduleBlock<Result>(
        [userId](ManagedObjectContext* c) -> Result {
            QVector<ManagedObjectContext::Row> rows;
            if (!c ||
                !c->fetch(QStringLiteral("SELECT groupid, nickname FROM LuvoXMPPGroupMemberNicknameObject WHERE "
                                         "userid = ? ORDER BY id"),
                          {userId}, &rows) ||
                rows.isEmpty())
                return std::nullopt;
            LuvoXMPPGroupNicknames map;
            for (const auto& row : rows)
                map.insert(row[0].toInt(), row[1].toString());
            return map;
        },
        std::move(completion));
}
