// Every service of the devserver on one server, as luvo-devserver runs it; tests that want the
// whole application's servers (a tour of the application) install the same.
#pragma once

#include "devserver/state/kept_records.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace luvo::devserver {

class DevServer;

struct InstallOptions {
    QString seedDir;    // empty: the source tree's seed folder
    QString mediaBase;  // where the rooms' streams are published; empty: no streams
    QString uploadsDir; // empty: a temporary folder
    bool demo = false;  // gifts, awards, marquee groups and red packets in the seed rooms now and then
    // The folder whose state database keeps the accounts, follows, posts, balances, ... across
    // runs (luvo-devserver --state); empty: the seed every time, as tests start.
    QString stateDir;
    // Every account whose token is guessable (the seed's fixed ones, for tests that sign in with
    // them) gets a random one of its own before anyone is answered, kept in the state folder if any
    // (luvo-devserver). Off: the seed's tokens stand, as tests start.
    bool ownTokens = false;
    // The services installed last to first: they must answer the same (a test checks it).
    bool reverseOrder = false;
    // The state keeper reads every area whole at every write instead of the records the services
    // name as touched (StateKeeper::setReadWhole): what bench/devstate compares with.
    bool readStateWhole = false;
};

// The services and the demo's timers; the server answers for them while this lives.
class InstalledServices {
public:
    ~InstalledServices();
    InstalledServices(const InstalledServices&) = delete;
    InstalledServices& operator=(const InstalledServices&) = delete;

    // Why the state folder could not be used; empty when it is, or when none was asked for.
    QString stateError() const;
    // Writes what changed to the state folder now (it is written after every answer anyway).
    void saveState();
    // Every kept area's records, read whole from the services (none without a state folder).
    std::map<QString, KeptRecords> keptRecords() const;
    // The wallet's balance of a user, the figure logins and the payment server show.
    qint64 balance(int userId) const;

    // The services themselves; only the installer's own file knows them.
    struct Parts;

private:
    friend std::unique_ptr<InstalledServices> installAll(DevServer&, const InstallOptions&,
                                                         const std::function<void(const QString&)>&);
    explicit InstalledServices(const InstallOptions& options);
    std::unique_ptr<Parts> parts_;
};

// Installs every service; the order does not matter. A service whose seed cannot be read is left
// out and told to `log` (the SMS codes the registration would send go there too); a key two
// services claim is the server's registrationError().
std::unique_ptr<InstalledServices> installAll(DevServer& server, const InstallOptions& options = {},
                                              const std::function<void(const QString&)>& log = {});

} // namespace luvo::devserver
