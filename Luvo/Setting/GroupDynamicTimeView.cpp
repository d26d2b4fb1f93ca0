#include "Luvo/Setting/GroupDynamicTimeView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kLabelFrame(10, 0, 300, 23);
constexpr qreal kLabelFontSize = 13;

QString yearOf(const LuvoApplicationRow& row)
{
    return LuvoTools::formatYearString(row.obj->date / 1000);
}

} // namespace

int GroupDynamicTimeView::gettingHeightWithPreviousInfo(const LuvoApplicationRow*, const LuvoApplicationRow& thisInfo,
                                                        const LuvoApplicationRow& firstInfo)
{
    return yearOf(thisInfo) == yearOf(firstInfo) ? 10 : 23;
}

GroupDynamicTimeView::GroupDynamicTimeView(const LuvoApplicationRow* previous, const LuvoApplicationRow& thisInfo,
                                           const LuvoApplicationRow& firstInfo)
    : View(QRectF(0, 0, 320, gettingHeightWithPreviousInfo(previous, thisInfo, firstInfo)))
{
    setObjectName(QStringLiteral("yearHeader"));
    if (yearOf(thisInfo) == yearOf(firstInfo))
        return;
    auto* label = new Label(kLabelFrame);
    label->setObjectName(QStringLiteral("yearLabel"));
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(LuvoPalette::kDimText);
    label->setText(luvo_tools_detail::localizedFormat("%@年", {yearOf(thisInfo)}));
    addSubview(this, label);
}
