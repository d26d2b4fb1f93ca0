#include "Luvo/Common/LuvoCoreDataManager.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"

#include "platform/clock.h"
#include "platform/coredata/managed_object_context.h"
#include "platform/diagnostics.h"
#include "platform/user_defaults.h"

namespace {

constexpr char kSelectedLoginLog[] = "SelectedLoginLog";
// Seconds from 1970 to 1 January 2001, the platform's reference date.
constexpr double kReferenceDateOffset = 978307200.0;

const QString kLoginColumns = QStringLiteral("SELECT id, username, logintype, logintime FROM UsernameLoginType ");
const QString kLoginOrder = QStringLiteral(" ORDER BY logintime DESC, id DESC");

} // namespace

LuvoCoreDataManager::LuvoCoreDataManager()
    : context_(LuvoAccountEntryPoints::shared() ? LuvoAccountEntryPoints::shared()->managedObjectContext() : nullptr)
{}

double LuvoCoreDataManager::now()
{
    return double(Clock::now()) / 1000.0 - kReferenceDateOffset;
}

bool LuvoCoreDataManager::save(const char* what)
{
    QString error;
    if (context_->save(&error))
        return true;
    context_->rollback();
    LUVO_LOG(QStringLiteral("%1: %2").arg(QLatin1String(what), error));
    return false;
}

bool LuvoCoreDataManager::change(const char* what, const QString& sql, const QVariantList& values)
{
    return changeAll(what, {{sql, values}});
}

bool LuvoCoreDataManager::changeAll(const char* what, const QList<QPair<QString, QVariantList>>& statements)
{
    if (!context_)
        return false;
    QString error;
    for (const auto& [sql, values] : statements) {
        if (!context_->execute(sql, values, &error)) {
            context_->rollback();
            LUVO_LOG(QStringLiteral("%1: %2").arg(QLatin1String(what), error));
            return false;
        }
    }
    return save(what);
}

// A failed fetch counts as an empty list.
QVector<UsernameLoginType> LuvoCoreDataManager::fetchLogins(const QString& where, const QVariantList& values)
{
    QVector<UsernameLoginType> logins;
    QVector<ManagedObjectContext::Row> rows;
    if (!context_ || !context_->fetch(kLoginColumns + where + kLoginOrder, values, &rows))
        return logins;
    for (const auto& row : rows)
        logins.append(
            {row[0].toLongLong(), row[1].isValid() ? row[1].toString() : QString(), row[2].toInt(), row[3].toDouble()});
    return logins;
}

QVector<UsernameLoginType>
LuvoCoreDataManager::selectAllWithLoginTypeWithUsername(int logintype, const std::optional<QString>& username)
{
    selectAllLoginLog();
    const QVector<UsernameLoginType> found =
        username ? fetchLogins(QStringLiteral("WHERE logintype = ? AND username = ?"), {logintype, *username})
                 : fetchLogins(QStringLiteral("WHERE logintype = ?"), {logintype});
    QVector<UsernameLoginType> named;
    for (const UsernameLoginType& entry : found) {
        if (entry.username.isEmpty())
            deleteWithObject(entry);
        else
            named.append(entry);
    }
    return named;
}

void LuvoCoreDataManager::selectAllLoginLog()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!context_ || defaults.integerForKey(QLatin1String(kSelectedLoginLog)) != 0)
        return;
    const QVector<UsernameLoginType> all = fetchLogins({}, {});
    // One transaction for the whole conversion: it happens completely or not at all.
    QString error;
    bool ok = true;
    for (int i = 0; ok && i < all.size(); ++i) {
        const UsernameLoginType& entry = all[i];
        if (entry.username.isEmpty() || i >= kMaxLoginsPerType)
            ok = context_->execute(QStringLiteral("DELETE FROM UsernameLoginType WHERE id = ?"), {entry.objectId},
                                   &error);
        else if (entry.logintype != kLoginTypeUsername)
            ok = context_->execute(QStringLiteral("UPDATE UsernameLoginType SET logintype = ? WHERE id = ?"),
                                   {kLoginTypeUsername, entry.objectId}, &error);
    }
    if (!ok) {
        context_->rollback();
        LUVO_LOG(QStringLiteral("update error: %1").arg(error));
        return;
    }
    if (!save("update error"))
        return;
    defaults.setIntegerForKey(1, QLatin1String(kSelectedLoginLog));
    defaults.synchronize();
}

void LuvoCoreDataManager::saveCoreDataWithLoginTypeWithUsernameWithPassword(int logintype, const QString& username,
                                                                            const QString& password)
{
    // A nameless login has nothing to remember; evicting an entry for it would only lose one.
    if (username.isEmpty())
        return;
    const QVector<UsernameLoginType> known = selectAllWithLoginTypeWithUsername(logintype, username);
    if (!known.isEmpty()) {
        updateWithObjectWithUsernameWithPassword(known.first(), username, password);
        return;
    }
    // The eviction and the insertion are saved together: a crash between them loses neither.
    QList<QPair<QString, QVariantList>> statements;
    const QVector<UsernameLoginType> all = fetchLogins(QStringLiteral("WHERE logintype = ?"), {logintype});
    if (all.size() > kMaxLoginsPerType - 1)
        statements.append({QStringLiteral("DELETE FROM UsernameLoginType WHERE id = ?"), {all.last().objectId}});
    statements.append(
        {QStringLiteral("INSERT INTO UsernameLoginType (username, logintype, logintime) VALUES (?, ?, ?)"),
         {username, logintype, now()}});
    changeAll("save error", statements);
}

void LuvoCoreDataManager::updateWithObjectWithUsernameWithPassword(const UsernameLoginType& entry,
                                                                   const QString& username, const QString& password)
{
    change("update error", QStringLiteral("UPDATE UsernameLoginType SET logintime = ? WHERE id = ?"),
           {now(), entry.objectId});
}

void LuvoCoreDataManager::updateRecentCoreDataWithLoginTypeWithOldUsernameWithNewUsername(int logintype,
                                                                                          const QString& oldName,
                                                                                          const QString& newName)
{
    const QVector<UsernameLoginType> found =
        fetchLogins(QStringLiteral("WHERE logintype = ? AND username = ?"), {logintype, oldName});
    if (found.isEmpty())
        return;
    change("update error", QStringLiteral("UPDATE UsernameLoginType SET logintime = ?, username = ? WHERE id = ?"),
           {now(), newName, found.first().objectId});
}

void LuvoCoreDataManager::deleteWithObject(const UsernameLoginType& entry)
{
    change("delete error", QStringLiteral("DELETE FROM UsernameLoginType WHERE id = ?"), {entry.objectId});
}

QVector<ViewedRoomLog> LuvoCoreDataManager::selectAllRoomLogWithRoomID(int roomId)
{
    QVector<ViewedRoomLog> rooms;
    QVector<ManagedObjectContext::Row> rows;
    const QString select = QStringLiteral("SELECT id, roomId, viewedTime FROM ViewedRoomLog ");
    const QString order = QStringLiteral(" ORDER BY viewedTime DESC, id DESC");
    const bool ok =
        context_ && (roomId != 0 ? context_->fetch(select + QStringLiteral("WHERE roomId = ?") + order, {roomId}, &rows)
                                 : context_->fetch(select + order, {}, &rows));
    if (!ok)
        return rooms;
    for (const auto& row : rows)
        rooms.append({row[0].toLongLong(), row[1].toInt(), row[2].toDouble()});
    return rooms;
}

void LuvoCoreDataManager::addViewedRoomLog(int roomId)
{
    const QVector<ViewedRoomLog> listed = selectAllRoomLogWithRoomID(roomId);
    if (!listed.isEmpty()) {
        updateWithObject(listed.first());
        return;
    }
    QList<QPair<QString, QVariantList>> statements;
    const QVector<ViewedRoomLog> all = selectAllRoomLogWithRoomID(0);
    if (all.size() >= kMaxViewedRooms)
        statements.append({QStringLiteral("DELETE FROM ViewedRoomLog WHERE id = ?"), {all.last().objectId}});
    statements.append(
        {QStringLiteral("INSERT INTO ViewedRoomLog (roomId, viewedTime) VALUES (?, ?)"), {roomId, now()}});
    changeAll("save error", statements);
}

void LuvoCoreDataManager::deleteAllRoomLogs()
{
    change("delete error", QStringLiteral("DELETE FROM ViewedRoomLog"), {});
}

void LuvoCoreDataManager::updateWithObject(const ViewedRoomLog& entry)
{
    change("update error", QStringLiteral("UPDATE ViewedRoomLog SET viewedTime = ? WHERE id = ?"),
           {now(), entry.objectId});
}
