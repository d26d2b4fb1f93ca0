// One row of the new-user task list: the task's title, its state and its reward, and the prize
// button of a completed task (its tag is the row). The row takes the task as a record and reports
// the prize button through `onReceive`.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class TaskListCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 58;
    static inline const QString kReuseIdentifier = QStringLiteral("TaskListCell");

    explicit TaskListCell(Style style = Style::Default, const QString& reuseIdentifier = kReuseIdentifier);

    // Shows `task` as the row `row`: open, completed with the prize waiting, or paid out.
    void setTask(const TaskInfo& task, int row);
    void setOnReceive(std::function<void(Button*)> action) { onReceive_ = std::move(action); }

    Label* Tasklab() const { return Tasklab_; }
    Label* TaskCompleteLable() const { return TaskCompleteLable_; }
    Label* TaskMoneyLable() const { return TaskMoneyLable_; }
    JyCapBtn* ReceiveMoneyBtn() const { return ReceiveMoneyBtn_; }
    ImageView* CellaccessoryView() const { return CellaccessoryView_; }

private:
    QPointer<Label> Tasklab_;
    QPointer<Label> TaskCompleteLable_;
    QPointer<Label> TaskMoneyLable_;
    QPointer<JyCapBtn> ReceiveMoneyBtn_;
    Retained<ImageView> CellaccessoryView_; // kept while a completed task hides it
    std::function<void(Button*)> onReceive_;
};
