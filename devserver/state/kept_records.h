// What a service keeps across runs of luvo-devserver: its lasting records (accounts, follows,
// posts, balances, ...) as JSON objects by id, which the state keeper writes to the database and
// hands back at the next start. Services without lasting state keep nothing.
//
//   KeptArea RoomActionsService::kept() const
//   {
//       return {QStringLiteral("follows"), [s = state_] { ...records now... },
//               [s = state_](const KeptRecords& records) { ...replace the state with them... }};
//   }
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>

namespace luvo::devserver {

// One area's records by id ("200001", "follow/200001/100101", ...).
using KeptRecords = std::map<QString, QJsonObject>;

struct KeptArea {
    QString name;                                  // the area's name in the database
    std::function<KeptRecords()> records;          // the records now, read under the service's lock
    std::function<void(const KeptRecords&)> adopt; // replaces the service's lasting state with them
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
