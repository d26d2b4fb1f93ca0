// The check mode every test's server runs in: after each write the kept areas are read whole and
// compared with what was written, so a change whose service forgot to name it fails the test that
// made it, naming the record, instead of being lost at the next restart.
#include "tests/devserver/http_client.h"

#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/state/state_keeper.h"
#include "devserver/state/state_store.h"

#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace kept_check_test {

using namespace luvo::devserver;

constexpr char kSetRecord[] = "77000001";

// A service as the kept ones are written: its records under its lock, each change named beside it
// (`KeptTouches::touch`), here unless the request asks it to forget, as a service missing its line
// would.
class NotesService {
public:
    void install(DevServer& server) const
    {
        const DevServer::Service service = server.service(QStringLiteral("NotesService"));
        service.handleFunc(QLatin1String(kSetRecord), [state = state_](const Request& request) {
            const QJsonObject parameter = request.parameter;
            const QString id = parameter.value(QLatin1String("id")).toString();
            std::lock_guard lock(state->mutex);
            if (parameter.contains(QLatin1String("text")))
                state->records[id] = QJsonObject{{"text", parameter.value(QLatin1String("text"))}};
            else
                state->records.erase(id);
            if (!parameter.value(QLatin1String("forget")).toBool())
                state->touched.touch(id);
            return Reply::success();
        });
        service.keep(kept());
    }

    KeptArea kept() const
    {
        const std::shared_ptr<State> state = state_;
        return {QStringLiteral("notes"),
                [state] {
                    std::lock_guard lock(state->mutex);
                    return state->records;
                },
                [state](const KeptRecords& records) {
                    std::lock_guard lock(state->mutex);
                    state->records = records;
                },
                [state] {
                    std::lock_guard lock(state->mutex);
                    return state->touched.take([&](const QString& id) -> std::optional<QJsonObject> {
                        const auto it = state->records.find(id);
                        return it == state->records.end() ? std::nullopt : std::optional(it->second);
                    });
                }};
    }

private:
    struct State {
        std::mutex mutex;
        KeptRecords records{{"seeded", QJsonObject{{"text", "from the seed"}}}};
        KeptTouches touched;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Each change a test's server sees is checked, with a state folder or without: a named one passes,
// one whose touch was left out is told once, naming its area and record, and kept all the same.
TEST(DevServerKeptCheck, AChangeItsServiceDidNotNameIsToldNamingTheRecord)
{
    const struct {
        const char* name;
        QJsonObject change;
        const char* told; // the record named, or nothing
    } cases[] = {
        {"a record made and named", {{"id", "made"}, {"text", "one"}}, nullptr},
        {"a record changed and named", {{"id", "made"}, {"text", "two"}}, nullptr},
        {"a record changed, its touch left out", {{"id", "made"}, {"text", "three"}, {"forget", true}}, "notes/made"},
        {"a record made, its touch left out", {{"id", "unnamed"}, {"text", "four"}, {"forget", true}}, "notes/unnamed"},
        {"a seed record removed, its touch left out", {{"id", "seeded"}, {"forget", true}}, "notes/seeded"},
        {"a record removed and named", {{"id", "made"}}, nullptr},
    };
    for (const bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder ? "with a state folder" : "without one");
        std::mutex toldMutex;
        QStringList told;
        DevServerOptions options = ScopedDevServer::defaultOptions();
        options.keptCheck = [&](const QString& difference) {
            std::lock_guard lock(toldMutex);
            told << difference;
        };
        ScopedDevServer server(options);
        NotesService notes;
        notes.install(server.server());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        std::unique_ptr<StateKeeper> keeper;
        if (withFolder) {
            keeper = std::make_unique<StateKeeper>(server.server());
            QString error;
            ASSERT_TRUE(keeper->open(folder.path(), QStringLiteral("seed"), &error)) << error.toStdString();
        }
        const QUrl entrance = server->httpUrl(QLatin1String(kMainEntrancePath));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QJsonObject parameter = c.change;
            parameter.insert("FuncTag", kSetRecord);
            EXPECT_EQ(httpRequest(entrance, parameterForm(parameter)).json.value("TagCode").toInt(-1), 0);
            // A request that changes nothing: what was told is told once.
            httpRequest(entrance, parameterForm({{"FuncTag", "77000002"}}));
            std::lock_guard lock(toldMutex);
            if (!c.told) {
                EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
            } else {
                ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
                EXPECT_TRUE(told[0].contains(QLatin1String(c.told))) << told[0].toStdString();
                EXPECT_TRUE(told[0].contains(QLatin1String("did not name"))) << told[0].toStdString();
            }
            told.clear();
        }
        if (!withFolder)
            continue;
        // The database holds what the service holds, the changes it did not name included.
        keeper.reset();
        StateStore store;
        QString error;
        ASSERT_TRUE(store.open(StateKeeper::databasePath(folder.path()), &error)) << error.toStdString();
        KeptRecords stored = store.load()[QStringLiteral("notes")];
        stored.erase(QStringLiteral("."));
        EXPECT_TRUE(stored == notes.kept().records()) << stored.size();
    }
}

} // namespace kept_check_test
