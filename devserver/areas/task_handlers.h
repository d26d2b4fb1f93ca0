// The new-user tasks: the task list with the consecutive login days (10005020), completing a task
// (10005021) and a random host to follow (10003015), over seed/tasks.json. The prizes are paid by
// the one wallet: install() hands PurchaseService the claim its task-prize function (40000006)
// asks, so there is no second registration of that function.
//
// It judges as the real server does: every function needs the user's own token (30001005 else); a
// task is done when the account does what it asks, through whichever function: a registration,
// a nickname change, a follow, a phone bound (or registered with) and a login are told by the
// account's own functions (AccountService::setDeeds, set by install()); the first recharge follows
// the wallet. The login task is daily: a day's first login (a registration counts) marks it done
// again once an earlier day's prize was collected. A completion reported by the task screen counts while open only when its condition
// holds (the account exists, the nickname changed since the server started, a host followed,
// logged in, a recharge credited, a phone number bound); a prize is paid once, only for a
// completed task.
//   10005020  0 {checkedDays, firstRechargeReward, newUserTaskList [{taskId, status, taskdesc,
//             taskReward, getMoney}]}
//   10005021  0 (also for a task completed already), 1050201 unknown task, 1050202 prize
//             collected, 1050203 condition unmet
//   10003015  0 {roomList [{userId, nickname}]}
//
//   TaskService tasks(accounts, purchases, roomActions);
//   tasks.install(devServer());
//   tasks.status(200001, 10000003);          // 0 open, 1 completed, 2 paid out
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/account_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/room_actions_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <memory>

namespace luvo::devserver {

inline constexpr char kFuncTaskList[] = "10005020";
inline constexpr char kFuncCompleteTask[] = "10005021";
inline constexpr char kFuncRandomAnchor[] = "10003015";

inline constexpr int kTagCodeUnknownTask = 1050201;
inline constexpr int kTagCodeTaskNotOpen = 1050202;
inline constexpr int kTagCodeTaskUnmet = 1050203;

class TaskService {
public:
    // The tasks and states of `seedFile` (default: the seed folder's tasks.json).
    TaskService(AccountService accounts, PurchaseService purchases, RoomActionsService roomActions,
                const QString& seedFile = {});
    void install(DevServer& server) const;

    // A user's task state as the list reports it (0 for a task the user never had).
    int status(int userId, int taskId) const;
    void setStatus(int userId, int taskId, int status) const;
    void setCheckedDays(int userId, int days) const;
    // A task's prize (its sign kept).
    void setPrize(int taskId, int money) const;

    // The tasks' states and login days by user, kept across runs.
    KeptArea kept() const;

private:
    // The endpoints, in the order install() registers them.
    Reply taskList(const Request& request) const;
    Reply completeTask(const Request& request) const;
    Reply randomHost(const Request& request) const;

    struct State;
    AccountService accounts_;
    PurchaseService purchases_;
    RoomActionsService roomActions_;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
