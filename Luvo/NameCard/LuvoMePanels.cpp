#include "Luvo/NameCard/LuvoMePanels.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/NameCard/JyTaskIcon.h"
#include "Luvo/NameCard/LuvoNameCardStyle.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kTaskTextFontSize = 15;
constexpr qreal kTaskContentFontSize = 11;
constexpr qreal kRechargeTextFontSize = 15;
constexpr qreal kRechargeContentFontSize = 11;
constexpr qreal kAmountLabelFontSize = 11;
constexpr QRectF kTaskIconFrame(16, 16, 28, 28);
constexpr QRectF kTaskTextFrame(54, 12, 100, 18);
constexpr QRectF kTaskContentFrame(54, 32, 104, 16);
constexpr QRectF kRechargeTextFrame(20, 12, 130, 18);
constexpr QRectF kRechargeContentFrame(20, 32, 60, 16);
constexpr QRectF kAmountLabelFrame(80, 32, 76, 16);

constexpr qreal kHalf = 160;

// A panel's whole area is one button over it.
void addMask(View* panel, const char* name, const std::function<void()>& action)
{
    auto* mask = new Button(viewBounds(panel));
    mask->setObjectName(QString::fromLatin1(name));
    mask->addTarget(panel, [&action](Button*) {
        if (action)
            action();
    });
    addSubview(panel, mask);
}

} // namespace

LuvoMePanels::LuvoMePanels(const QRectF& frame) : View(frame)
{
    using namecard_style::makeLabel;
    const qreal height = frame.height();
    taskPannel_ = new View(QRectF(0, 0, kHalf, height), this);
    taskPannel_->setObjectName(QStringLiteral("taskPannel"));
    setViewBackgroundColor(taskPannel_, Qt::white);
    taskIcon_ = new JyTaskIcon(kTaskIconFrame);
    addSubview(taskPannel_, taskIcon_);
    makeLabel(kTaskTextFrame, taskPannel_, kTaskTextFontSize, LuvoPalette::kDarkText, "taskText")
        ->setText(localizedString(QStringLiteral("任务")));
    taskContent_ =
        makeLabel(kTaskContentFrame, taskPannel_, kTaskContentFontSize, LuvoPalette::kSecondaryText, "taskContent");
    taskContent_->setText(localizedString(QStringLiteral("立即领取500秀币")));
    addMask(taskPannel_, "taskBtnMask", onTask);

    auto* dashBack = new View(QRectF(kHalf, 0, 0.6, height), this);
    setViewBackgroundColor(dashBack, Qt::white);
    imgDashLine_ = new View(QRectF(kHalf, 10, 0.6, height - 20), this);
    imgDashLine_->setObjectName(QStringLiteral("imgDashLine"));
    setViewBackgroundColor(imgDashLine_, LuvoPalette::kHairline);

    rechargePannel_ = new View(QRectF(kHalf + 0.6, 0, frame.width() - kHalf - 0.6, height), this);
    rechargePannel_->setObjectName(QStringLiteral("rechargePannel"));
    setViewBackgroundColor(rechargePannel_, Qt::white);
    makeLabel(kRechargeTextFrame, rechargePannel_, kRechargeTextFontSize, LuvoPalette::kDarkText, "rechargeText")
        ->setText(localizedString(QStringLiteral("充值")));
    rechargeContent_ = makeLabel(kRechargeContentFrame, rechargePannel_, kRechargeContentFontSize,
                                 LuvoPalette::kSecondaryText, "rechargeContent");
    rechargeContent_->setText(localizedString(QStringLiteral("First Charge Award")));
    lblAmount_ = makeLabel(kAmountLabelFrame, rechargePannel_, kAmountLabelFontSize, LuvoPalette::kAccent, "lblAmount");
    addMask(rechargePannel_, "rechargeBtnMask", onRecharge);
}

void LuvoMePanels::showBalance(const LuvoMeBalanceLook& look)
{
    rechargeContent_->setText(look.rechargeLine);
    lblAmount_->setText(look.amount);
}

void LuvoMePanels::setTaskLine(const QString& text)
{
    taskContent_->setText(text);
}

void LuvoMePanels::setReviewing(bool reviewing)
{
    setViewHidden(rechargePannel_, reviewing);
    setViewHidden(imgDashLine_, reviewing);
    setViewHidden(taskPannel_, reviewing);
}
