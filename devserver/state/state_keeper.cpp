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
    // The changes someone was told of (a room heard of them, a timer made them) that the database
    // refused so far, by area, over `written`: what the services may not take back.
    std::map<QString, KeptChanges> pending;
    bool readWhole = true;        // the next write reads every area whole (the first one)
    bool alwaysReadWhole = false; // every write does (setReadWhole)

    enum class Outcome {
        Written, // the database holds every change
        Kept,    // the database refused; the changes stay and go with the next write
        Refused, // the database refused, and the request's own change was taken back
    };

    // A record as promised (pending over written); null when there is none.
    const QJsonObject* promised(const QString& area, const QString& id) const
    {
        if (const auto changes = pending.find(area); changes != pending.end()) {
            if (const auto it = changes->second.find(id); it != changes->second.end())
                return it->second ? &*it->second : nullptr;
        }
        const auto records = written.find(area);
        if (records == written.end())
            return nullptr;
        const auto it = records->second.find(id);
        return it == records->second.end() ? nullptr : &it->second;
    }

    // The area's records as promised, whole.
    KeptRecords promisedRecords(const QString& area) const
    {
        KeptRecords records;
        if (const auto it = written.find(area); it != written.end())
            records = it->second;
        if (const auto changes = pending.find(area); changes != pending.end()) {
            for (const auto& [id, body] : changes->second) {
                if (body)
                    records[id] = *body;
                else
                    records.erase(id);
            }
        }
        return records;
    }

    // What the area changed since the last write: the records it names, or, when it names none,
    // every record compared with the promised ones. Only records that differ from them.
    KeptChanges changesOf(const KeptArea& area)
    {
        std::optional<KeptChanges> touched = area.changes ? area.changes() : std::nullopt;
        KeptChanges changes;
        if (touched && !readWhole && !alwaysReadWhole) {
            for (auto& [id, body] : *touched) {
                const QJsonObject* was = promised(area.name, id);
                if (body ? !was || *was != *body : was != nullptr)
                    changes.emplace(id, std::move(body));
            }
            return changes;
        }
        KeptRecords records = area.records();
        // The area's own row: an area whose records are all gone is still told from a new one.
        records[QStringLiteral(".")] = QJsonObject();
        const KeptRecords before = promisedRecords(area.name);
        for (auto& [id, body] : records) {
            const auto it = before.find(id);
            if (it == before.end() || it->second != body)
                changes.emplace(id, std::move(body));
        }
        for (const auto& [id, body] : before) {
            if (!records.count(id))
                changes.emplace(id, std::nullopt);
        }
        return changes;
    }

    // Writes what changed since the last write. `refusable`: the change is a request's whose answer
    // has not gone out; when it cannot be written it is taken back, so the answer can say it failed.
    // Otherwise (a room heard of it, a timer made it) it stays and goes with the next write.
    Outcome save(bool refusable)
    {
        std::lock_guard lock(mutex);
        if (!store.isOpen())
            return Outcome::Kept;
        std::map<QString, KeptChanges> now;
        for (const KeptArea& area : areas) {
            KeptChanges changes = changesOf(area);
            if (!changes.empty())
                now[area.name] = std::move(changes);
        }
        readWhole = false;
        // The changes still to be written, the newest of each record.
        std::map<QString, KeptChanges> all = pending;
        for (const auto& [area, changes] : now) {
            for (const auto& [id, body] : changes)
                all[area][id] = body;
        }
        std::vector<StateStore::Change> rows;
        for (const auto& [area, changes] : all) {
            for (const auto& [id, body] : changes)
                rows.push_back({area, id, body});
        }
        if (rows.empty())
            return Outcome::Written;
        if (store.write(rows)) {
            for (auto& [area, changes] : all) {
                KeptRecords& records = written[area];
                for (auto& [id, body] : changes) {
                    if (body)
                        records[id] = std::move(*body);
                    else
                        records.erase(id);
                }
            }
            pending.clear();
            return Outcome::Written;
        }
        if (refusable && takeBack(now)) {
            std::fprintf(stderr, "luvo-devserver: the state was not written, the change is refused: %s\n",
                         qPrintable(store.errorString()));
            return Outcome::Refused;
        }
        std::fprintf(stderr, "luvo-devserver: the state was not written, the changes wait for the next write: %s\n",
                     qPrintable(store.errorString()));
        pending = std::move(all);
        return Outcome::Kept;
    }

    // Puts every area that changed back as it was promised; false when there was none.
    bool takeBack(const std::map<QString, KeptChanges>& now)
    {
        for (const KeptArea& area : areas) {
            if (!now.count(area.name))
                continue;
            KeptRecords records = promisedRecords(area.name);
            records.erase(QStringLiteral("."));
            area.adopt(records);
            if (area.changes)
                area.changes(); // what the services touched is as promised again
        }
        return !now.empty();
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

void StateKeeper::setReadWhole(bool whole)
{
    std::lock_guard lock(inner_->mutex);
    inner_->alwaysReadWhole = whole;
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
