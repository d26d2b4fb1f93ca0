// Keeps the services' lasting records in the state database of a folder (`state.sqlite3`), so
// that luvo-devserver started again goes on where it stopped: at the start the records found
// there replace the seed's, and after every answer that may have changed something (and every
// few seconds, for the demo's timers) what changed is written in one transaction before the
// answer goes out. What changed is what the services name as touched (KeptArea::changes), each
// record compared with the one written; an area that cannot name them is read whole. A request's change the database refuses (a full disk, a schema it cannot fill)
// is taken back and the request answered as failed; a change someone was told of already (a room
// frame's, a timer's) waits for the next write. Tests start without one: the seed every time.
//
//   StateKeeper keeper(server, {accounts.kept(), follows.kept()});
//   if (!keeper.open(dir, seedFingerprint, &error)) ...
//
// Lives no longer than the server. Any thread.
#pragma once

#include "devserver/state/kept_records.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTimer;

namespace luvo::devserver {

class DevServer;

class StateKeeper {
public:
    StateKeeper(DevServer& server, std::vector<KeptArea> areas);
    ~StateKeeper(); // writes once more, then the server answers without it
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    // Opens the folder's database and hands its records to the services. `seed` names the seed
    // the services started from: when the database was written from another one, `notes` says
    // so (the kept records still win). False, with the reason, when the database cannot be used.
    bool open(const QString& folder, const QString& seed, QString* error, QStringList* notes = nullptr);
    // Writes what changed since the last write; false when the database refused it (the changes
    // then wait for the next write).
    bool save();

    static QString databasePath(const QString& folder);

    // Reads every area whole at every write, as if none named what it touched (before open()): the
    // cost the benchmark compares with.
    void setReadWhole(bool whole);

private:
    struct Inner;
    DevServer& server_;
    std::shared_ptr<Inner> inner_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace luvo::devserver
