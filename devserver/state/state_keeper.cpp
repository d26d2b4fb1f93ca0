#include "devserver/state/state_keeper.h"

#include "devserver/devserver.h"
#include "devserver/state/state_store.h"

#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace luvo::devserver {

namespace {

// A record as a report shows it: its JSON, cut short.
QString shown(const std::optional<QJsonObject>& body)
{
    if (!body)
        return QStringLiteral("none");
    const QString text = QString::fromUtf8(QJsonDocument(*body).toJson(QJsonDocument::Compact));
    return text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
}

} // namespace

struct StateKeeper::Inner {
    enum class Mode {
        Closed,   // nothing written yet
        Memory,   // written to `written` alone (the check mode's keeper without a folder)
        Database, // written to the folder's database
    };

    std::mutex mutex;
    std::map<QString, KeptArea> areas; // by name
    Mode mode = Mode::Closed;
    bool active = true; // the server's keeper, not paused by one attached after it
    StateStore store;
    std::map<QString, KeptRecords> written; // what the database holds, by area
    // The changes someone was told of (a room heard of them, a timer made them) that the database
    // refused so far, by area, over `written`: what the services may not take back.
    std::map<QString, KeptChanges> pending;
    std::set<QString> fresh;      // areas the next write reads whole (every one after opening)
    bool alwaysReadWhole = false; // every write reads every area whole (setReadWhole)
    std::function<void(const QString&)> check;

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

    // The area's records now, read whole, with the area's own row: an area whose records are all
    // gone is still told from a new one.
    static KeptRecords wholeRecords(const KeptArea& area)
    {
        KeptRecords records = area.records();
        records[QStringLiteral(".")] = QJsonObject();
        return records;
    }

    // What the area changed since the last write: the records it names, or, when it names none or
    // is to be read whole, every record compared with the promised ones. Only records that differ
    // from them.
    KeptChanges changesOf(const KeptArea& area)
    {
        std::optional<KeptChanges> touched = area.changes ? area.changes() : std::nullopt;
        KeptChanges changes;
        if (touched && !fresh.count(area.name) && !alwaysReadWhole) {
            for (auto& [id, body] : *touched) {
                const QJsonObject* was = promised(area.name, id);
                if (body ? !was || *was != *body : was != nullptr)
                    changes.emplace(id, std::move(body));
            }
            return changes;
        }
        KeptRecords records = wholeRecords(area);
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
    Outcome write(bool refusable)
    {
        if (mode == Mode::Closed || !active)
            return Outcome::Kept;
        std::map<QString, KeptChanges> now;
        for (const auto& [name, area] : areas) {
            KeptChanges changes = changesOf(area);
            if (!changes.empty())
                now[name] = std::move(changes);
        }
        fresh.clear();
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
        if (mode == Mode::Memory || store.write(rows)) {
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

    Outcome save(bool refusable)
    {
        std::lock_guard lock(mutex);
        const Outcome outcome = write(refusable);
        if (check && mode != Mode::Closed && active)
            checkWhole();
        return outcome;
    }

    // The records of every area that differ from what was promised, read whole: each one a change
    // its service did not name.
    std::map<QString, KeptChanges> unnamed() const
    {
        std::map<QString, KeptChanges> found;
        for (const auto& [name, area] : areas) {
            const KeptRecords now = wholeRecords(area);
            const KeptRecords was = promisedRecords(name);
            for (const auto& [id, body] : now) {
                const auto it = was.find(id);
                if (it == was.end() || it->second != body)
                    found[name].emplace(id, body);
            }
            for (const auto& [id, body] : was) {
                if (!now.count(id))
                    found[name].emplace(id, std::nullopt);
            }
        }
        return found;
    }

    // The check mode: every area read whole after a write is what was written.
    void checkWhole()
    {
        const std::map<QString, KeptChanges> first = unnamed();
        if (first.empty())
            return;
        // A change made on another thread (a test's, a timer's) between the services' naming and
        // the whole read is named by now, and differs no more once written.
        write(false);
        for (const auto& [name, records] : unnamed()) {
            const auto before = first.find(name);
            for (const auto& [id, body] : records) {
                if (before == first.end() || !before->second.count(id))
                    continue;
                check(QStringLiteral("the kept record %1/%2 was changed, but its service did not name it "
                                     "(KeptTouches::touch): the next start would lose the change; "
                                     "written: %3; now: %4")
                          .arg(name, id, shown(promised(name, id) ? std::optional(*promised(name, id)) : std::nullopt),
                               shown(body)));
                // Written now, so it is told once.
                pending[name][id] = body;
            }
        }
        write(false);
    }

    // What every area holds now, taken as written: the memory keeper's start.
    void readEveryAreaAsWritten()
    {
        written.clear();
        pending.clear();
        for (const auto& [name, area] : areas)
            readAsWritten(area);
    }
    void readAsWritten(const KeptArea& area)
    {
        if (area.changes)
            area.changes(); // what it touched before is in its records
        written[area.name] = wholeRecords(area);
    }

    // An area registered after the keeper opened.
    void add(const KeptArea& area)
    {
        std::lock_guard lock(mutex);
        areas[area.name] = area;
        if (mode == Mode::Memory) {
            readAsWritten(area);
        } else if (mode == Mode::Database) {
            // The database's records of the area win, as at the start.
            if (const auto it = written.find(area.name); it != written.end()) {
                KeptRecords records = it->second;
                records.erase(QStringLiteral("."));
                area.adopt(records);
            }
            fresh.insert(area.name);
        }
    }

    // The server's keeper again, after the one attached over it ended: with the areas registered
    // meanwhile.
    void resume(std::vector<KeptArea> registered)
    {
        std::lock_guard lock(mutex);
        active = true;
        for (KeptArea& area : registered) {
            QString name = area.name;
            areas.try_emplace(std::move(name), std::move(area));
        }
        if (mode == Mode::Memory) {
            readEveryAreaAsWritten();
        } else {
            for (const auto& [name, area] : areas)
                fresh.insert(name);
        }
    }

    // Puts every area that changed back as it was promised; false when there was none.
    bool takeBack(const std::map<QString, KeptChanges>& now)
    {
        for (const auto& [name, area] : areas) {
            if (!now.count(name))
                continue;
            KeptRecords records = promisedRecords(name);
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
    inner_->check = server.keptCheck();
    for (KeptArea& area : areas) {
        QString name = area.name;
        inner_->areas.insert_or_assign(std::move(name), std::move(area));
    }
    const std::shared_ptr<Inner> inner = inner_;
    DevServer::Keeper keeper;
    keeper.afterAnswer = [inner](bool refusable) { return inner->save(refusable) != Inner::Outcome::Refused; };
    keeper.areaAdded = [inner](const KeptArea& area) { inner->add(area); };
    keeper.paused = [inner] {
        std::lock_guard lock(inner->mutex);
        inner->active = false;
    };
    keeper.resumed = [inner, &server] { inner->resume(server.keptAreas()); };
    attached_ = server_.attachKeeper(std::move(keeper));
    // The areas registered before it attached; those given here win.
    std::lock_guard lock(inner_->mutex);
    for (KeptArea& area : server_.keptAreas()) {
        QString name = area.name;
        inner_->areas.try_emplace(std::move(name), std::move(area));
    }
}

StateKeeper::~StateKeeper()
{
    timer_.reset();
    const std::shared_ptr<Inner> inner = inner_;
    server_.runOnServerThread([inner] {
        if (inner->mode == Inner::Mode::Database)
            inner->save(false);
    });
    server_.detachKeeper(attached_);
}

void StateKeeper::setReadWhole(bool whole)
{
    std::lock_guard lock(inner_->mutex);
    inner_->alwaysReadWhole = whole;
}

void StateKeeper::setCheck(std::function<void(const QString& difference)> report)
{
    std::lock_guard lock(inner_->mutex);
    inner_->check = std::move(report);
}

QString StateKeeper::databasePath(const QString& folder)
{
    return folder + QStringLiteral("/state.sqlite3");
}

void StateKeeper::openInMemory()
{
    std::lock_guard lock(inner_->mutex);
    inner_->mode = Inner::Mode::Memory;
    inner_->readEveryAreaAsWritten();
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
        inner_->mode = Inner::Mode::Database;
        inner_->written.clear();
        inner_->pending.clear();
        // The services' own records until then are the seed's; an area the database holds
        // replaces them whole.
        for (auto& [name, records] : kept)
            inner_->written[name] = std::move(records);
        for (const auto& [name, area] : inner_->areas) {
            inner_->fresh.insert(name);
            const auto it = inner_->written.find(name);
            if (it == inner_->written.end())
                continue;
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
    // Changes made by timers (the demo's red packets) rather than by requests.
    const std::shared_ptr<Inner> inner = inner_;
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
