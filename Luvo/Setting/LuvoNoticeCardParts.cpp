#include "Luvo/Setting/LuvoNoticeCardParts.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"

#include <algorithm>

namespace {

constexpr qreal kTitleFontSize = 14;
constexpr qreal kTimeFontSize = 12;

} // namespace

namespace LuvoNoticeCardParts {

void styleCard(QWidget* card)
{
    setViewBackgroundColor(card, Qt::white);
    ViewLayer::of(card)->setBorderWidth(0.6);
    ViewLayer::of(card)->setBorderColor(LuvoPalette::kHairline);
}

Label* addHeading(QWidget* card, const FetchMessageInfo& info, qreal maxTitleWidth, const QRectF& timeFrame)
{
    const qreal titleWidth = std::min<qreal>(maxTitleWidth, textWidth(info.title, systemFontOfSize(kTitleFontSize)));
    auto* title = new Label(QRectF(10, 10, titleWidth, 15));
    title->setObjectName(QStringLiteral("noticeTitle"));
    title->setFont(systemFontOfSize(kTitleFontSize));
    title->setTextColor(LuvoPalette::kDarkText);
    title->setText(info.title);
    addSubview(card, title);

    auto* dot = new ImageView(QRectF(10 + titleWidth + 5, 13, 10, 10));
    dot->setImage(Image::imageNamed(QStringLiteral("news1_bg.png")));
    setViewHidden(dot, info.isnew == 0);
    addSubview(card, dot);

    auto* time = new Label(timeFrame);
    time->setFont(systemFontOfSize(kTimeFontSize));
    time->setTextColor(LuvoPalette::kMuted);
    time->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time->setText(LuvoMessageTexts::timeText(info.msgtime));
    addSubview(card, time);
    return title;
}

} // namespace LuvoNoticeCardParts
