// The local store's two histories: remembered logins (the login screen's list of user names) and
// viewed rooms (the viewing-history screen). No state of its own: make one whenever needed; every
// operation works on the application's store context and saves at once. Main thread.
//
// Kept by the operations: at most one login per (type, name) and kMaxLoginsPerType per type; at
// most one entry per room and kMaxViewedRooms rooms. Lists come newest first.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <optional>

class ManagedObjectContext;

// One remembered login. Times are seconds since 1 January 2001.
struct UsernameLoginType {
    qint64 objectId = 0;
    QString username; // null for an entry without a name
    int logintype = 0;
    double logintime = 0;
};

struct ViewedRoomLog {
    qint64 objectId = 0;
    int roomId = 0;
    double viewedTime = 0;
};

class LuvoCoreDataManager {
public:
    static constexpr int kMaxLoginsPerType = 5;
    static constexpr int kMaxViewedRooms = 20;
    // The login type of the login screen's name-and-password login.
    static constexpr int kLoginTypeUsername = -2;

    // On the application delegate's store (none: every operation is empty).
    LuvoCoreDataManager();
    explicit LuvoCoreDataManager(ManagedObjectContext* context) : context_(context) {}

    ManagedObjectContext* getManagedObjectContext() const { return context_; }

    // The logins of `logintype` (only `username`'s when given), newest first; entries without a
    // name are deleted on the way. Runs the one-time conversion first.
    QVector<UsernameLoginType> selectAllWithLoginTypeWithUsername(int logintype,
                                                                  const std::optional<QString>& username);
    // Once per installation: at most five logins stay, all of the name-and-password type.
    void selectAllLoginLog();
    // Records a login: a known name moves to the top; a new name is added, evicting the oldest of
    // a full list. A password given is never stored. Without a name nothing changes.
    void saveCoreDataWithLoginTypeWithUsernameWithPassword(int logintype, const QString& username,
                                                           const QString& password = {});
    // Refreshes the entry's login time (the name and password given are not written).
    void updateWithObjectWithUsernameWithPassword(const UsernameLoginType& entry, const QString& username,
                                                  const QString& password = {});
    // Renames the newest entry of `logintype` named `oldName`; nothing when there is none.
    void updateRecentCoreDataWithLoginTypeWithOldUsernameWithNewUsername(int logintype, const QString& oldName,
                                                                         const QString& newName);
    void deleteWithObject(const UsernameLoginType& entry);

    // The viewed rooms, newest first; only `roomId`'s when it is not 0.
    QVector<ViewedRoomLog> selectAllRoomLogWithRoomID(int roomId);
    // Records a visit: a listed room moves to the top; a new one is added, evicting the oldest of
    // a full list.
    void addViewedRoomLog(int roomId);
    void updateWithObject(const ViewedRoomLog& entry);
    // Forgets every viewed room, in one save.
    void deleteAllRoomLogs();

    // Seconds since 1 January 2001 on the platform clock.
    static double now();

private:
    QVector<UsernameLoginType> fetchLogins(const QString& where, const QVariantList& values);
    // Runs one change and saves; a failure is reported under `what` ("save error", ...).
    bool change(const char* what, const QString& sql, const QVariantList& values);
    // Several changes saved as one.
    bool changeAll(const char* what, const QList<QPair<QString, QVariantList>>& statements);
    bool save(const char* what);

    ManagedObjectContext* context_ = nullptr;
};
