#include "Luvo/Setting/TaskListCell.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoPalette.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"

namespace {

constexpr qreal kLabelFontSize = 15;
constexpr QRectF kTasklabFrame(10, 5, 100, 20);
constexpr QRectF kTaskCompleteLableFrame(10, 30, 100, 20);
constexpr QRectF kTaskMoneyLableFrame(190, 5, 100, 20);
constexpr QRectF kReceiveMoneyBtnFrame(220, 27, 70, 25);
constexpr qreal kReceiveMoneyBtnTitleFontSize = 15;
constexpr QRectF kLineFrame(0, 57, 320, 0.6);
constexpr QRectF kCellaccessoryViewFrame(0, 0, 9, 16);

Label* makeLabel(const QRectF& frame, const QColor& color)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(color);
    return label;
}

} // namespace

TaskListCell::TaskListCell(Style style, const QString& reuseIdentifier) : TableViewCell(style, reuseIdentifier)
{
    setViewBackgroundColor(this, Qt::transparent);
    Tasklab_ = makeLabel(kTasklabFrame, LuvoPalette::kDarkText);
    Tasklab_->setObjectName(QStringLiteral("Tasklab"));
    TaskCompleteLable_ = makeLabel(kTaskCompleteLableFrame, LuvoPalette::kDimText);
    TaskCompleteLable_->setObjectName(QStringLiteral("TaskCompleteLable"));
    TaskMoneyLable_ = makeLabel(kTaskMoneyLableFrame, LuvoPalette::kDarkText);
    TaskMoneyLable_->setObjectName(QStringLiteral("TaskMoneyLable"));
    TaskMoneyLable_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ReceiveMoneyBtn_ = new JyCapBtn(kReceiveMoneyBtnFrame);
    ReceiveMoneyBtn_->setObjectName(QStringLiteral("ReceiveMoneyBtn"));
    ReceiveMoneyBtn_->setTitleFont(systemFontOfSize(kReceiveMoneyBtnTitleFontSize));
    ReceiveMoneyBtn_->setTitleForState(localizedString(QStringLiteral("Receiving VevAv")));
    ReceiveMoneyBtn_->addTarget(this, [this](Button* sender) {
        if (onReceive_)
            onReceive_(sender);
    });
    auto* line = new View(kLineFrame);
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    for (QWidget* v :
         std::initializer_list<QWidget*>{Tasklab_, TaskCompleteLable_, TaskMoneyLable_, ReceiveMoneyBtn_, line})
        addSubview(contentView(), v);
    CellaccessoryView_ = new ImageView(kCellaccessoryViewFrame);
    CellaccessoryView_->setImage(Image::imageNamed(QStringLiteral("gray_accessoryarrow")));
}

void TaskListCell::setTask(const TaskInfo& task, int row)
{
    Tasklab_->setText(task.taskdesc);
    TaskMoneyLable_->setText(task.taskReward);
    TaskCompleteLable_->setTextColor(LuvoPalette::kDimText);
    setViewTag(ReceiveMoneyBtn_, row);
    if (task.status == 0) {
        TaskCompleteLable_->setText(localizedString(QStringLiteral("Unfinished")));
        TaskCompleteLable_->setTextColor(LuvoPalette::kAccent);
        setViewHidden(ReceiveMoneyBtn_, true);
        setAccessoryView(CellaccessoryView_);
        setSelectionStyle(SelectionStyle::Gray);
        return;
    }
    TaskCompleteLable_->setText(localizedString(QStringLiteral("Completed")));
    setAccessoryView(nullptr);
    setSelectionStyle(SelectionStyle::None);
    setViewHidden(ReceiveMoneyBtn_, false);
    const bool waiting = task.status == 1;
    ReceiveMoneyBtn_->setEnabled(waiting);
    ReceiveMoneyBtn_->setCapEnabled(waiting);
    ReceiveMoneyBtn_->setTitleForState(
        localizedString(waiting ? QStringLiteral("Receiving VevAv") : QStringLiteral("Already receiving")));
}
