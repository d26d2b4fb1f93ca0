#include "Luvo/NewMain/home/HomeListTools.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

QWidget* makeRiseCountFooter(qreal width, qreal height, int riseCount, const QColor& background)
{
    auto* line = new Label(QRectF(0, 0, width, height));
    line->setObjectName(QStringLiteral("riseCountFooter"));
    line->setText(luvo_tools_detail::localizedFormat("Match rise count", {riseCount}));
    line->setTextAlignment(Qt::AlignCenter);
    line->setTextColor(QColor(170, 170, 170)); // the platform's light grey
    line->setFont(systemFontOfSize(13));
    setViewBackgroundColor(line, background);
    return line;
}
