/*
 * Makes the one-line centred label for a ranking's advancing count, with the number set into the
 * localized text; the text colour is fixed, the background the caller's.
 */
#include "Luvo/NewMain/home/HomeListTools.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kLineFontSize = 13;

} // namespace

QWidget* makeRiseCountFooter(qreal width, qreal height, int riseCount, const QColor& background)
{
    // Made without a parent, so the caller has to place it or delete it.
    auto* line = new Label(QRectF(0, 0, width, height));
    line->setObjectName(QStringLiteral("riseCountFooter"));
    line->setText(luvo_tools_detail::localizedFormat("Match rise count", {riseCount}));
    line->setTextAlignment(Qt::AlignCenter);
    line->setTextColor(LuvoPalette::kLightText); // the platform's light grey
    line->setFont(systemFontOfSize(kLineFontSize));
    setViewBackgroundColor(line, background);
    return line;
}
