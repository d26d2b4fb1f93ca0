/*
 * Keeps the state of the newcomer and daily tasks per user and answers the task functions. A task
 * becomes done in two ways: the account service reports a deed, or the application asks for
 * completion and the condition is checked. The wallet then claims the prize through a callback,
 * which marks it collected. Facts from other services are gathered before the mutex is taken,
 * since the wallet calls in with its own lock held. Changes to a user's record are noted in
 * `touched`, and kept() offers the records for saving and restoring.
 */
#include "devserver/areas/task_handlers.h"

#include "devserver/core/endpoints.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <mutex>
#include <set>

namespace luvo::devserver {

namespace {

// The seed is read up to this size. JSON cut off in the middle does not parse and leaves the seed
// empty.
constexpr qint64 kMaxSeedBytes = 64 * 1024;

struct TaskDef {
    int taskId = 0;
    // The word that ties the task to a deed in markDone() and to a test in conditionHolds().
    QString condition;
    QString taskdesc;
    QString taskReward;
    // The amount handed to the wallet when the prize is claimed.
    int getMoney = 0;
};

// What the conditions ask of the other services, gathered before the task state is locked so
// that no two services' locks are ever held in turn.
struct Facts {
    QString nickname;
    bool phoneBound = false;
    bool follows = false;
    bool recharged = false;
    bool prizeCollected = false;
};

} // namespace

// The methods do not lock. The mutex is not recursive, so the caller takes it once and holds it
// over the whole read or change.
struct TaskService::State {
    std::mutex mutex;
    std::vector<TaskDef> tasks;
    int defaultCheckedDays = 0;
    // Status 0 is open, 1 done with the prize waiting, 2 prize collected. A missing entry counts
    // as 0.
    std::map<int, std::map<int, int>> statuses; // user -> task -> status
    // A user without an entry is shown defaultCheckedDays.
    std::map<int, int> checkedDays;
    std::map<int, QString> startNicknames; // the nickname a seed account started with
    std::map<int, QDate> loginPrizeDays;   // the day the login task's prize was last collected
    KeptTouches touched;                   // "user/<userId>"

    // The user's statuses of each task, for a change.
    std::map<int, int>& statusesOf(int userId)
    {
        // Marking the record before the change works because the caller keeps the mutex until the
        // change is made, and the collector of changes needs the same mutex.
        touched.touch(keptId(QStringLiteral("user"), userId));
        return statuses[userId];
    }
    // The kept record of a user: the tasks' states, the login days and the starting nickname.
    std::optional<QJsonObject> userRecord(int user) const
    {
        // A part with no entry is left out instead of written as zero or empty, so that a restored
        // user falls back to the defaults as before.
        QJsonObject record;
        if (const auto it = statuses.find(user); it != statuses.end()) {
            QJsonObject byTask;
            for (const auto& [task, status] : it->second)
                byTask.insert(QString::number(task), status);
            record.insert(QStringLiteral("statuses"), byTask);
        }
        if (const auto it = checkedDays.find(user); it != checkedDays.end())
            record.insert(QStringLiteral("checkedDays"), it->second);
        if (const auto it = startNicknames.find(user); it != startNicknames.end())
            record.insert(QStringLiteral("startNickname"), it->second);
        if (const auto it = loginPrizeDays.find(user); it != loginPrizeDays.end())
            record.insert(QStringLiteral("loginPrizeDay"), it->second.toString(Qt::ISODate));
        return record.isEmpty() ? std::nullopt : std::optional(record);
    }

    // What the account did marks each open task it fulfils done, whichever screen it was done on.
    // The login task is daily: a login marks it done again once its prize was collected on an
    // earlier day (days by the server's clock). A login that changes nothing writes nothing.
    void markDone(int userId, const QString& deed)
    {
        const auto prizeDay = loginPrizeDays.find(userId);
        // True for a login if the prize was never collected or was collected before today; false
        // for any other deed, whose tasks therefore stay collected for good.
        const bool newDay = deed == QLatin1String(kDeedLogin) &&
                            (prizeDay == loginPrizeDays.end() || prizeDay->second < QDate::currentDate());
        for (const TaskDef& t : tasks) {
            if (t.condition != deed)
                continue;
            // Looked up with find(), because statusesOf() would create an entry and mark the
            // record as changed even where nothing changes.
            const auto user = statuses.find(userId);
            const int status =
                user != statuses.end() && user->second.contains(t.taskId) ? user->second.at(t.taskId) : 0;
            // A login prize collected on 9 March stays at 2 for further logins that day and goes
            // back to 1 at the first login on 10 March. A task already at 1 is left alone.
            if (status == 0 || (status == 2 && newDay))
                statusesOf(userId)[t.taskId] = 1;
        }
    }

    // The pointer leads into the task list, which is not resized after construction. Hold the
    // mutex while using it, since setPrize() changes the entries in place.
    const TaskDef* task(int taskId) const
    {
        for (const TaskDef& t : tasks) {
            if (t.taskId == taskId)
                return &t;
        }
        return nullptr;
    }
    // The stored state; the first recharge follows the wallet's record.
    int statusOf(int userId, int taskId, const Facts& facts)
    {
        int status = statusesOf(userId)[taskId];
        // The wallet can raise this status but not lower it: a recharge turns 0 into 1, while a
        // stored 2 stays 2. The raised value is returned and not stored.
        if (taskId == kFirstRechargeTaskId) {
            if (facts.prizeCollected)
                status = 2;
            else if (facts.recharged)
                status = std::max(status, 1);
        }
        return status;
    }
    bool conditionHolds(int userId, const TaskDef& t, const Facts& facts) const
    {
        if (t.condition == QLatin1String("register") || t.condition == QLatin1String("login"))
            return true; // the token of an account proves both
        if (t.condition == QLatin1String("nickname")) {
            // The nickname has to differ from the one recorded at the start, so changing it and
            // then changing it back does not count. With no recorded start, any nickname that is
            // not empty will do.
            const auto start = startNicknames.find(userId);
            return !facts.nickname.isEmpty() && (start == startNicknames.end() || start->second != facts.nickname);
        }
        if (t.condition == QLatin1String("follow"))
            return facts.follows;
        if (t.condition == QLatin1String("recharge"))
            return facts.recharged;
        if (t.condition == QLatin1String("phone"))
            return facts.phoneBound;
        // A condition word not listed above never holds, so completeTask() cannot finish such a
        // task; a deed of the same name or setStatus() still can.
        return false;
    }
};

TaskService::TaskService(AccountService accounts, PurchaseService purchases, RoomActionsService roomActions,
                         const QString& seedFile)
    : accounts_(std::move(accounts)),
      purchases_(std::move(purchases)),
      roomActions_(std::move(roomActions)),
      state_(std::make_shared<State>())
{
    // If the file cannot be opened the seed is an empty object: no tasks and zero checked days,
    // without an error.
    QFile file(seedFile.isEmpty() ? DevServerOptions::defaultSeedDir() + QStringLiteral("/tasks.json") : seedFile);
    const QJsonObject seed =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(kMaxSeedBytes)).object() : QJsonObject();
    for (const QJsonValue& t : seed.value("tasks").toArray()) {
        state_->tasks.push_back({t["taskId"].toInt(), t["condition"].toString(), t["taskdesc"].toString(),
                                 t["taskReward"].toString(), t["getMoney"].toInt()});
    }
    // Must be read before the users, whose entries fall back to it when they name no days of their
    // own.
    state_->defaultCheckedDays = seed.value("checkedDays").toInt();
    const QJsonObject users = seed.value("users").toObject();
    for (auto user = users.begin(); user != users.end(); ++user) {
        const int userId = user.key().toInt();
        const QJsonObject entry = user.value().toObject();
        state_->checkedDays[userId] = entry.value("checkedDays").toInt(state_->defaultCheckedDays);
        const QJsonObject status = entry.value("status").toObject();
        // Written straight into the map and not through statusesOf(), so seeding does not mark
        // records as changed.
        for (auto s = status.begin(); s != status.end(); ++s)
            state_->statuses[userId][s.key().toInt()] = s.value().toInt();
    }
    // An account that is not there yet gets no starting nickname here, which conditionHolds()
    // allows for.
    accounts_.forEachAccount(
        [this](const DevAccount& a) { state_->startNicknames[a.userId] = a.user.value("nickname").toString(); });
}

void TaskService::install(DevServer& server) const
{
    server.service(QStringLiteral("TaskService")).keep(kept());
    static constexpr Endpoint<TaskService> kEndpoints[] = {
        {On::Func, kFuncTaskList, &TaskService::taskList},
        {On::Func, kFuncCompleteTask, &TaskService::completeTask},
        {On::Func, kFuncRandomAnchor, &TaskService::randomHost},
    };
    registerEndpoints(server.service(QStringLiteral("TaskService")), *this, kEndpoints);
    // The callbacks below hold the shared state itself, so it lives as long as they do, even after
    // this handle is gone.
    auto state = state_;
    // Told by the account's own functions (registration, nickname, follow, phone binding); this lock
    // alone is taken here.
    accounts_.setDeeds([state](int userId, const QString& deed) {
        std::lock_guard lock(state->mutex);
        state->markDone(userId, deed);
        // A registration logs the new account in.
        if (deed == QLatin1String(kDeedRegister))
            state->markDone(userId, QLatin1String(kDeedLogin));
    });
    // Called by the wallet with its own lock held; this lock alone is taken here.
    purchases_.setTaskPrizeClaim([state](int userId, int taskId) {
        std::lock_guard lock(state->mutex);
        const TaskDef* t = state->task(taskId);
        if (!t)
            return TaskPrize{kTagCodeUnknownTask, 0};
        // Works on the stored status alone. statusOf() would need facts from the wallet, which is
        // the caller here and already holds its lock.
        int& status = state->statusesOf(userId)[taskId];
        if (status == 2)
            return TaskPrize{kTagCodePrizeCollected, 0};
        if (status != 1)
            return TaskPrize{kTagCodePrizeNotEarned, 0};
        // Checked and set under one lock, so of two claims the second finds 2 and gets no money.
        status = 2;
        // The day is what lets markDone() reopen the login task later; other tasks need none.
        if (t->condition == QLatin1String(kDeedLogin))
            state->loginPrizeDays[userId] = QDate::currentDate();
        return TaskPrize{0, t->getMoney};
    });
}

namespace {

// Calls into the wallet and the room service, so it has to run before the task mutex is taken.
Facts factsOf(const DevAccount& a, const PurchaseService& purchases, const RoomActionsService& roomActions)
{
    return Facts{a.user.value("nickname").toString(), !a.phoneNum.isEmpty(), roomActions.followsAnyone(a.userId),
                 purchases.recharged(a.userId), purchases.prizeCollected(a.userId)};
}

} // namespace

Reply TaskService::taskList(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& a) {
        const Facts facts = factsOf(a, purchases_, roomActions_);
        // Fetched here, with the facts, to keep the call to the wallet outside the lock below.
        const QJsonArray rewards = purchases_.rewards();
        std::lock_guard lock(state_->mutex);
        QJsonArray list;
        for (const TaskDef& t : state_->tasks) {
            list << QJsonObject{{"taskId", t.taskId},
                                {"status", state_->statusOf(a.userId, t.taskId, facts)},
                                {"taskdesc", t.taskdesc},
                                {"taskReward", t.taskReward},
                                {"getMoney", t.getMoney}};
        }
        const auto days = state_->checkedDays.find(a.userId);
        return Reply::success(
            {{"checkedDays", days == state_->checkedDays.end() ? state_->defaultCheckedDays : days->second},
             {"firstRechargeReward", rewards},
             {"newUserTaskList", list}});
    });
}

// Takes a task from open to done and pays nothing; the money follows when the wallet claims it.
// For a "follow" task at 0, a user who follows someone gets 1 and success, and a repeated request
// finds 1 and succeeds again without a new check.
Reply TaskService::completeTask(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& a) {
        const Facts facts = factsOf(a, purchases_, roomActions_);
        // A missing or unreadable id becomes 0 and is then looked up like any other.
        const int taskId = request.parameter.value(QStringLiteral("taskId")).toInt();
        std::lock_guard lock(state_->mutex);
        const TaskDef* t = state_->task(taskId);
        if (!t)
            return Reply::error(200, kTagCodeUnknownTask, QStringLiteral("unknown task"));
        // Done already (the account's own request marked it): the screen that reports it is told so.
        const int status = state_->statusOf(a.userId, taskId, facts);
        if (status == 1)
            return Reply::success();
        // In practice the prize is already collected, so the task cannot be completed a second
        // time.
        if (status != 0)
            return Reply::error(200, kTagCodeTaskNotOpen, QStringLiteral("task not open"));
        if (!state_->conditionHolds(a.userId, *t, facts))
            return Reply::error(200, kTagCodeTaskUnmet, QStringLiteral("condition unmet"));
        state_->statusesOf(a.userId)[taskId] = 1;
        return Reply::success();
    });
}

Reply TaskService::randomHost(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount&) {
        QJsonArray rooms;
        // The hosts come in the order the account service gives them, with no random choice here.
        // A host's room has the same number as the user.
        for (const QJsonValue& user : accounts_.recommended()) {
            rooms << QJsonObject{
                {"userId", user["userId"]}, {"roomId", user["userId"]}, {"nickname", user["nickname"]}};
        }
        return Reply::success({{"roomList", rooms}});
    });
}

int TaskService::status(int userId, int taskId) const
{
    // The nickname, phone and follow fields stay empty because statusOf() reads the two wallet
    // facts alone.
    const Facts facts{{}, false, false, purchases_.recharged(userId), purchases_.prizeCollected(userId)};
    std::lock_guard lock(state_->mutex);
    return state_->statusOf(userId, taskId, facts);
}

// Stores the number as given: neither the task's existence nor the range 0 to 2 is checked.
void TaskService::setStatus(int userId, int taskId, int status) const
{
    std::lock_guard lock(state_->mutex);
    state_->statusesOf(userId)[taskId] = status;
}

void TaskService::setCheckedDays(int userId, int days) const
{
    std::lock_guard lock(state_->mutex);
    state_->checkedDays[userId] = days;
    // The days are not reached through statusesOf(), so the record has to be marked by hand or the
    // change would not be reported.
    state_->touched.touch(keptId(QStringLiteral("user"), userId));
}

// The prize belongs to the task and not to a user's record, so it is not among the kept records.
// An unknown id changes nothing.
void TaskService::setPrize(int taskId, int money) const
{
    std::lock_guard lock(state_->mutex);
    for (TaskDef& t : state_->tasks) {
        if (t.taskId == taskId)
            t.getMoney = money;
    }
}

KeptArea TaskService::kept() const
{
    const std::shared_ptr<State> state = state_;
    // "user/<userId>": the tasks' states, the login days, the nickname the account started with and
    // the day the login task's prize was last collected.
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        // A user may appear in some of the four maps and not in others; the set joins them and
        // names each user once.
        std::set<int> users;
        for (const auto& [user, tasks] : state->statuses)
            users.insert(user);
        for (const auto& [user, days] : state->checkedDays)
            users.insert(user);
        for (const auto& [user, nickname] : state->startNicknames)
            users.insert(user);
        for (const auto& [user, day] : state->loginPrizeDays)
            users.insert(user);
        KeptRecords out;
        // The record can be dereferenced unchecked: each user here comes from one of the four
        // maps, and an entry in any of them makes the record non-empty.
        for (int user : users)
            out[keptId(QStringLiteral("user"), user)] = *state->userRecord(user);
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        // The records replace the state, seed included: a user without a record loses the seeded
        // statuses, days and nickname. The task list itself stays.
        state->statuses.clear();
        state->checkedDays.clear();
        state->startNicknames.clear();
        state->loginPrizeDays.clear();
        for (const auto& [id, record] : records) {
            // The part after the slash is the user, so "user/42" gives 42.
            const int user = id.section(u'/', 1).toInt();
            const QJsonObject statuses = record.value(QStringLiteral("statuses")).toObject();
            for (auto it = statuses.begin(); it != statuses.end(); ++it)
                state->statuses[user][it.key().toInt()] = it.value().toInt();
            // Without this test a record lacking the days would store 0 and hide the default.
            if (record.contains(QStringLiteral("checkedDays")))
                state->checkedDays[user] = record.value(QStringLiteral("checkedDays")).toInt();
            // Here too an absent value must stay absent: an empty starting nickname would be kept
            // as if it were a real one.
            if (record.contains(QStringLiteral("startNickname")))
                state->startNicknames[user] = record.value(QStringLiteral("startNickname")).toString();
            if (record.contains(QStringLiteral("loginPrizeDay")))
                state->loginPrizeDays[user] =
                    QDate::fromString(record.value(QStringLiteral("loginPrizeDay")).toString(), Qt::ISODate);
        }
    };
    // The lambda given to take() rebuilds a user's whole record from its id. It may call
    // userRecord() directly, as the mutex is already held.
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) { return state->userRecord(id.section(u'/', 1).toInt()); });
    };
    return {QStringLiteral("tasks"), records, adopt, changes};
}

} // namespace luvo::devserver
