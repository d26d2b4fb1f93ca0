// What the system notice and activity notice cards share: the white card with its grey border, and
// the heading on it (title with the "new" dot after it, time on the right).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/uikit/label.h"

#include <QRectF>

class QWidget;

namespace LuvoNoticeCardParts {

// Gives `card` the white background and the 0.6-point border of grey 222.
void styleCard(QWidget* card);
// Adds the heading of `info` to `card`: the title (10, 10) at most `maxTitleWidth` wide, the dot
// after it, the time in `timeFrame`. Returns the title label.
Label* addHeading(QWidget* card, const FetchMessageInfo& info, qreal maxTitleWidth, const QRectF& timeFrame);

} // namespace LuvoNoticeCardParts
