// What a service keeps across runs of luvo-devserver: its lasting records (accounts, follows,
// posts, balances, ...) as JSON objects by id, which the state keeper writes to the database and
// hands back at the next start. Services without lasting state keep nothing.
//
// A service names the records it touches (`KeptTouches`, under its lock), so a write costs what it
// changed, whatever the state holds; a change that cannot name its records touches the whole area,
// which the keeper then reads whole and compares with what it wrote.
//
// A change that forgets its touch compiles and is lost at the next restart: the check mode every
// test's server runs in (DevServerOptions::keptCheck) reads each area whole after every write and
// fails the test, naming the record.
//
//   KeptArea RoomActionsService::kept() const
//   {
//       return {QStringLiteral("follows"), [s = state_] { ...records now... },
//               [s = state_](const KeptRecords& records) { ...replace the state with them... },
//               [s = state_] { std::lock_guard lock(s->mutex); return s->touched.take(...read one...); }};
//   }
//   // in install(): service.keep(kept());
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace luvo::devserver {

// One area's records by id ("200001", "follow/200001/100101", ...).
using KeptRecords = std::map<QString, QJsonObject>;

// Records changed since the keeper last took them, by id: the body now, or nullopt when gone.
using KeptChanges = std::map<QString, std::optional<QJsonObject>>;

// The ids of the records a service touched (made, changed or removed) since the keeper last took
// them. Guarded by the service's lock.
class KeptTouches {
public:
    void touch(const QString& id)
    {
        if (!all_)
            ids_.insert(id);
    }
    // A change that cannot say which records it touched.
    void touchAll()
    {
        all_ = true;
        ids_.clear();
    }
    // The touched records, each read now by `read` (nullopt: gone), and a fresh start; nullopt when
    // the whole area was touched.
    template <class Read>
    std::optional<KeptChanges> take(const Read& read)
    {
        const bool all = std::exchange(all_, false);
        const std::set<QString> ids = std::exchange(ids_, {});
        if (all)
            return std::nullopt;
        KeptChanges changes;
        for (const QString& id : ids)
            changes.emplace(id, read(id));
        return changes;
    }

private:
    bool all_ = false;
    std::set<QString> ids_;
};

struct KeptArea {
    QString name;                                  // the area's name in the database
    std::function<KeptRecords()> records;          // the records now, read under the service's lock
    std::function<void(const KeptRecords&)> adopt; // replaces the service's lasting state with them
    // The records touched since the last call (KeptTouches::take); nullopt, or no function at all:
    // the keeper reads the area whole.
    std::function<std::optional<KeptChanges>()> changes;
};

// Helpers for the records' ids: "<kind>/<a>/<b>" and back.
inline QString keptId(const QString& kind, int a)
{
    return kind + u'/' + QString::number(a);
}
inline QString keptId(const QString& kind, int a, int b)
{
    return keptId(kind, a) + u'/' + QString::number(b);
}

} // namespace luvo::devserver
