// The new-user tasks without widgets: the task list with the consecutive login days, completing a
// task, collecting its prize into the current user's balance, a random host to follow and the
// nickname change of the nickname task. It owns the requests and the list; the task screen listens
// and redraws.
//
//   source_ = new LuvoTaskListDataSource([this] { return context(); }, this);
//   source_->onRequestEnded = [this] { hideLoadingView(); };
//   source_->onTasksChanged = [this] { taskListTableView_->reloadData(); };
//   source_->sendTaskRequests();
//
// Server failures of the list, the completion and the prize are silent: the list keeps its last
// state. A follow observed anywhere while the source lives completes the follow task, by its id,
// while it is open. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include "Luvo/Common/LuvoScreenContext.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class LuvoTaskListDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kFollowTaskId = 10000003;
    static constexpr int kNicknameRepeatCode = 5020102;

    // `context`: the screen's (LuvoScreenContext.h), read for the user's record.
    explicit LuvoTaskListDataSource(LuvoContextSource context, QObject* parent = nullptr);

    const QList<std::shared_ptr<TaskInfo>>& taskArray() const { return taskArray_; }
    int checkedDays() const { return checkedDays_; }
    // The row of a task, or -1.
    int rowOfTask(int taskId) const;

    // --- Requests ------------------------------------------------------------------------------
    void sendTaskRequests();
    // Completes the task of `row` with the server; success marks it completed.
    void completeTaskAtRow(int row);
    // Completes the task `taskId` while it is open.
    void completeTaskWithId(int taskId);
    // Collects the prize of `row`'s task into the current user's balance.
    void collectTheirPrizes(int row);
    // Asks for hosts and hands one, picked at random, to onAnchorPicked.
    void randomAnchor();
    // Changes the current user's nickname, then completes the task of `row`.
    void changeNickname(const QString& nickname, int row);

    // Sets the user default allTaskComplete when no task waits to be collected (an empty list
    // included).
    void checkTaskStatus();

    // --- What the screen hears -----------------------------------------------------------------
    // A request ended, whatever its outcome (the screen hides its loading view).
    std::function<void()> onRequestEnded;
    std::function<void()> onTasksChanged;
    std::function<void(int userId)> onAnchorPicked;
    // The nickname change was refused: the text key to show (not for a refused token, which the
    // invalid-login alert tells).
    std::function<void(const QString& key)> onNicknameFailed;

private:
    std::shared_ptr<MeInfo> currentUser() const;
    LuvoContextSource context_;
    void completeFollowTask(const QVariantMap& userInfo);
    void ended();

    QList<std::shared_ptr<TaskInfo>> taskArray_;
    int checkedDays_ = 0;
};
