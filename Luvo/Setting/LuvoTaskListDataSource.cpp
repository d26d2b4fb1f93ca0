#include "Luvo/Setting/LuvoTaskListDataSource.h"

#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/user_defaults.h"

#include <QRandomGenerator>

namespace {} // namespace

LuvoTaskListDataSource::LuvoTaskListDataSource(LuvoContextSource context, QObject* parent)
    : QObject(parent), context_(std::move(context))
{
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kFollowStatusChangedNotification),
        [this](const Notification& notification) { completeFollowTask(notification.userInfo); });
}

int LuvoTaskListDataSource::rowOfTask(int taskId) const
{
    for (int row = 0; row < taskArray_.size(); ++row) {
        if (taskArray_[row]->taskId == taskId)
            return row;
    }
    return -1;
}

void LuvoTaskListDataSource::ended()
{
    if (onRequestEnded)
        onRequestEnded();
}

void LuvoTaskListDataSource::sendTaskRequests()
{
    LuvoRequest::send(
        this, std::make_shared<HttpRequestTask>(),
        [this](const HttpResponseTaskListResult& reply) {
            ended();
            checkedDays_ = reply.checkedDays;
            FirstRechargeManager* firstRecharge = FirstRechargeManager::sharedInstance();
            firstRecharge->updateFirstRechargeRewards(reply.firstRechargeReward.toList());
            taskArray_ = recordsOf<TaskInfo>(reply.newUserTaskList);
            for (const std::shared_ptr<TaskInfo>& task : std::as_const(taskArray_)) {
                if (task->taskId == FirstRechargeManager::kFirstRechargeTaskId && task->status != 0)
                    firstRecharge->updateFirstRechargeStatus(false);
            }
            if (onTasksChanged)
                onTasksChanged();
            checkTaskStatus();
        },
        [this](const LuvoRequest::Failure&) { ended(); });
}

void LuvoTaskListDataSource::checkTaskStatus()
{
    for (const std::shared_ptr<TaskInfo>& task : std::as_const(taskArray_)) {
        if (task->status != 2)
            return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(1, QStringLiteral("allTaskComplete"));
    defaults.synchronize();
}

void LuvoTaskListDataSource::completeTaskAtRow(int row)
{
    if (row < 0 || row >= taskArray_.size())
        return;
    const std::shared_ptr<TaskInfo> task = taskArray_[row];
    auto param = std::make_shared<HttpRequestCompleteTask>();
    param->taskId = task->taskId;
    LuvoRequest::send(
        this, param,
        [this, task](const HttpResponseResult&) {
            ended();
            task->status = 1;
            if (onTasksChanged)
                onTasksChanged();
        },
        [this](const LuvoRequest::Failure&) { ended(); });
}

void LuvoTaskListDataSource::completeTaskWithId(int taskId)
{
    const int row = rowOfTask(taskId);
    if (row >= 0 && taskArray_[row]->status == 0)
        completeTaskAtRow(row);
}

void LuvoTaskListDataSource::completeFollowTask(const QVariantMap& userInfo)
{
    // Only the follow task: the row tapped last may be any other task by now.
    if (userInfo.value(QStringLiteral("followed")).toBool())
        completeTaskWithId(kFollowTaskId);
}

void LuvoTaskListDataSource::collectTheirPrizes(int row)
{
    if (row < 0 || row >= taskArray_.size())
        return;
    const std::shared_ptr<TaskInfo> task = taskArray_[row];
    auto param = std::make_shared<HttpCollectTheirPrizes>();
    param->taskId = task->taskId;
    LuvoRequest::send(
        this, param,
        [this, task](const HttpResponseCollectPrizeResult& reply) {
            ended();
            if (const std::shared_ptr<MeInfo> me = currentUser()) {
                me->money += qint64(reply.getMoney); // a negative prize lowers the balance
                if (task->taskId == FirstRechargeManager::kFirstRechargeTaskId)
                    me->updateProps(reply.getVip);
            }
            task->status = 2;
            if (onTasksChanged)
                onTasksChanged();
            checkTaskStatus();
        },
        [this](const LuvoRequest::Failure&) { ended(); });
}

void LuvoTaskListDataSource::randomAnchor()
{
    LuvoRequest::send(
        this, std::make_shared<HttpRandomAnchor>(),
        [this](const HttpResponseRandomAnchorResult& reply) {
            ended();
            if (reply.roomList.isEmpty())
                return;
            const QVariant picked = reply.roomList.at(int(QRandomGenerator::global()->bounded(reply.roomList.size())));
            const int userId = jsonInt(picked.toMap().value(QStringLiteral("userId")));
            if (userId != 0 && onAnchorPicked)
                onAnchorPicked(userId);
        },
        [this](const LuvoRequest::Failure&) { ended(); });
}

void LuvoTaskListDataSource::changeNickname(const QString& nickname, int row)
{
    const std::shared_ptr<MeInfo> me = currentUser();
    auto param = std::make_shared<HttpRequestUpdateMyInfoParam>();
    param->nickname = nickname;
    if (me) {
        param->city = me->city;
        param->gender = me->gender;
    }
    LuvoRequest::send(
        this, param,
        [this, nickname, row](const HttpResponseResult&) {
            ended();
            if (const std::shared_ptr<MeInfo> user = currentUser())
                user->nickname = nickname;
            completeTaskAtRow(row);
        },
        [this](const LuvoRequest::Failure& failure) {
            ended();
            if (!onNicknameFailed || LuvoRequest::isTokenRefused(failure))
                return;
            onNicknameFailed(!failure.isNoReply() && failure.tagCode == kNicknameRepeatCode
                                 ? QStringLiteral("Nickname repeat")
                                 : QStringLiteral("Modify Nickname Failed"));
        });
}

std::shared_ptr<MeInfo> LuvoTaskListDataSource::currentUser() const
{
    return context_ ? context_().user() : nullptr;
}
