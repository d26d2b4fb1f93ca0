#include "devserver/state/state_keeper.h"

#include "devserver/devserver.h"
#include "devserver/state/state_store.h"

#include <QTimer>

#include <cstdio>
#include <mutex>

namespace luvo::devserver {

struct StateKeeper::Inner {
    std::mutex mutex;
    std::vector<KeptArea> areas;
    StateStore store;
    std::map<QString, KeptRecords> written; // what the database holds, by area
    // What the services may not take back: the database's records and the changes someone was
    // told of (a room heard of them, a timer made them) that are still to be written.
    std::map<QString, KeptRecords> promised;

    enum class Outcome {
        Written, // the database holds every change
        Kept,    // the database refused; the changes stay and go with the next write
        Refused, // the database refused, and the request's own change was taken back
    };

    // Writes what changed since the last write. `refusable`: the change is a request's whose answer
    // has not gone out; when it cannot be written it is taken back, so the answer can say it failed.
    // Otherwise (a room heard of it, a timer made it) it stays and goes with the next write.
    Outcome save(bool refusable)
    {
        std::lock_guard lock(mutex);
        if (!store.isOpen())
            return Outcome::Kept;
        std::vector<StateStore::Change> changes;
        std::map<QString, KeptRecords> now;
        for (const KeptArea& area : areas) {
            KeptRecords records = area.records();
            // The area's own row: an area whose records are all gone is still told from a new one.
            records[QStringLiteral(".")] = QJsonObject();
            const KeptRecords& before = written[area.name];
            for (const auto& [id, body] : records) {
                const auto it = before.find(id);
                if (it == before.end() || it->second != body)
                    changes.push_back({area.name, id, body});
            }
            for (const auto& [id, body] : before) {
                if (!records.count(id))
                    changes.push_back({area.name, id, std::nullopt});
            }
            now[area.name] = std::move(records);
        }
        if (changes.empty())
            return Outcome::Written;
        if (store.write(changes)) {
            written = now;
            promised = std::move(now);
            return Outcome::Written;
        }
        if (refusable && takeBack(now)) {
            std::fprintf(stderr, "luvo-devserver: the state was not written, the change is refused: %s\n",
                         qPrintable(store.errorString()));
            return Outcome::Refused;
        }
        std::fprintf(stderr, "luvo-devserver: the state was not written, the changes wait for the next write: %s\n",
                     qPrintable(store.errorString()));
        promised = std::move(now);
        return Outcome::Kept;
    }

    // Puts every area whose records are not the promised ones back as they were promised; false
    // when there was none.
    bool takeBack(const std::map<QString, KeptRecords>& now)
    {
        bool any = false;
        for (const KeptArea& area : areas) {
            const auto was = promised.find(area.name);
            if (was == promised.end() || now.at(area.name) == was->second)
                continue;
            KeptRecords records = was->second;
            records.erase(QStringLiteral("."));
            area.adopt(records);
            any = true;
        }
        return any;
    }
};

StateKeeper::StateKeeper(DevServer& server, std::vector<KeptArea> areas)
    : server_(server), inner_(std::make_shared<Inner>())
{
    inner_->areas = std::move(areas);
}

StateKeeper::~StateKeeper()
{
    server_.setAfterAnswer({});
    timer_.reset();
    const std::shared_ptr<Inner> inner = inner_;
    server_.runOnServerThread([inner] { inner->save(false); });
}

QString StateKeeper::databasePath(const QString& folder)
{
    return folder + QStringLiteral("/state.sqlite3");
}

bool StateKeeper::open(const QString& folder, const QString& seed, QString* error, QStringList* notes)
{
    {
        std::lock_guard lock(inner_->mutex);
        if (!inner_->store.open(databasePath(folder), error))
            return false;
        std::map<QString, KeptRecords> kept = inner_->store.load();
        const QString keptSeed = inner_->store.value(QStringLiteral("seed"));
        if (!keptSeed.isEmpty() && keptSeed != seed && notes)
            *notes << QStringLiteral("the kept state in %1 was written from an older seed; "
                                     "scripts/run-local --fresh starts from the present one")
                          .arg(folder);
        if (keptSeed.isEmpty())
            inner_->store.setValue(QStringLiteral("seed"), seed);
        // The services' own records until then are the seed's; an area the database holds
        // replaces them whole.
        for (const KeptArea& area : inner_->areas) {
            const auto it = kept.find(area.name);
            if (it == kept.end())
                continue;
            inner_->written[area.name] = it->second;
            inner_->promised[area.name] = it->second;
            KeptRecords records = it->second;
            records.erase(QStringLiteral("."));
            area.adopt(records);
        }
    }
    if (inner_->save(false) != Inner::Outcome::Written) {
        if (error)
            *error = inner_->store.errorString();
        return false;
    }
    const std::shared_ptr<Inner> inner = inner_;
    server_.setAfterAnswer([inner](bool refusable) { return inner->save(refusable) != Inner::Outcome::Refused; });
    // Changes made by timers (the demo's red packets) rather than by requests.
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(3000);
    QObject::connect(timer_.get(), &QTimer::timeout,
                     [this, inner] { server_.runOnServerThread([inner] { inner->save(false); }); });
    timer_->start();
    return true;
}

bool StateKeeper::save()
{
    bool ok = false;
    const std::shared_ptr<Inner> inner = inner_;
    server_.runOnServerThread([&ok, inner] { ok = inner->save(false) == Inner::Outcome::Written; });
    return ok;
}

} // namespace luvo::devserver
