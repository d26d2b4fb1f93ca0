// Keeps the services' lasting records in the state database of a folder (`state.sqlite3`), so
// that luvo-devserver started again goes on where it stopped: at the start the records found
// there replace the seed's, and after every answer that may have changed something (and every
// few seconds, for the demo's timers) what changed is written in one transaction before the
// answer goes out. What changed is what the services name as touched (KeptArea::changes), each
// record compared with the one written; an area that cannot name them is read whole. A request's
// change the database refuses (a full disk, a schema it cannot fill) is taken back and the request
// answered as failed; a change someone was told of already (a room frame's, a timer's) waits for
// the next write. Tests start without a folder: the seed every time.
//
// The areas are those the server's services registered (DevServer::Service::keep), whenever they
// did, and any given here besides. In the check mode (DevServerOptions::keptCheck, on in tests)
// every write is followed by a whole read of every area, and a record that differs from what was
// written, a change its service did not name, is told to the server's reporter; the server then
// keeps the records in memory (openInMemory) when no folder is opened.
//
//   StateKeeper keeper(server);
//   if (!keeper.open(dir, seedFingerprint, &error)) ...
//
// Lives no longer than the server. Any thread.
#pragma once

#include "devserver/state/kept_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace luvo::devserver {

class DevServer;

class StateKeeper {
public:
    // Takes over from the server's keeper until it ends (DevServer::attachKeeper).
    explicit StateKeeper(DevServer& server, std::vector<KeptArea> areas = {});
    ~StateKeeper(); // writes once more, then the keeper before it goes on
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    // Opens the folder's database and hands its records to the services. `seed` names the seed
    // the services started from: when the database was written from another one, `notes` says
    // so (the kept records still win). False, with the reason, when the database cannot be used.
    bool open(const QString& folder, const QString& seed, QString* error, QStringList* notes = nullptr);
    // Keeps the records in memory alone, as written from the services' own: the check mode's keeper
    // where no folder is opened.
    void openInMemory();
    // Writes what changed since the last write; false when the database refused it (the changes
    // then wait for the next write).
    bool save();

    static QString databasePath(const QString& folder);

    // Reads every area whole at every write, as if none named what it touched (before open()): the
    // cost the benchmark compares with.
    void setReadWhole(bool whole);
    // Where the check mode tells a change no service named (the server's keptCheck unless set
    // here); empty: no check.
    void setCheck(std::function<void(const QString& difference)> report);

private:
    struct Inner;
    DevServer& server_;
    std::shared_ptr<Inner> inner_;
    int attached_ = 0;
    std::unique_ptr<QTimer> timer_;
};

} // namespace luvo::devserver
