#include "Luvo/News/JyMyNewsView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/LuvoNewsView.h"

#include "platform/epoch_time.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QDateTime>

#include <cmath>

namespace {

constexpr QRectF kLabelFrame(10, 0, 300, 20);
constexpr qreal kLabelFontSize = 13;

QDate dateOf(const std::shared_ptr<UserNewsInfo>& info)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs(info->publishedTime)).date();
}

qreal newsHeight(const std::shared_ptr<UserNewsInfo>& info)
{
    return std::ceil(LuvoNewsView::calculateDetailViewHeight(info, int(JyMyNewsView::kWidth)).height());
}

} // namespace

QString JyMyNewsView::timeLableText(const std::shared_ptr<UserNewsInfo>& previous,
                                    const std::shared_ptr<UserNewsInfo>& info,
                                    const std::shared_ptr<UserNewsInfo>& first)
{
    if (!info)
        return {};
    if (previous && dateOf(previous) == dateOf(info))
        return {};
    const double seconds = info->publishedTime / 1000;
    if (!first || dateOf(first).year() == dateOf(info).year())
        return LuvoTools::formatDateString(seconds);
    return luvo_tools_detail::localizedFormat(
        "%@年%@", {LuvoTools::formatYearString(seconds), LuvoTools::formatDateString(seconds)});
}

qreal JyMyNewsView::gettingHeightWithPreviousInfo(const std::shared_ptr<UserNewsInfo>& previous,
                                                  const std::shared_ptr<UserNewsInfo>& info,
                                                  const std::shared_ptr<UserNewsInfo>& first)
{
    return (timeLableText(previous, info, first).isNull() ? 10 : 20) + newsHeight(info);
}

JyMyNewsView::JyMyNewsView(const std::shared_ptr<UserNewsInfo>& previous, const std::shared_ptr<UserNewsInfo>& info,
                           const std::shared_ptr<UserNewsInfo>& first, QWidget* parent)
    : View(QRectF(0, 0, kWidth, gettingHeightWithPreviousInfo(previous, info, first)), parent)
{
    setObjectName(QStringLiteral("myNewsRow"));
    const qreal top = addTimeLable(previous, info, first);
    const qreal height = newsHeight(info);
    auto* bubble = new ImageView(QRectF(0, top, kWidth, height), this);
    bubble->setObjectName(QStringLiteral("newsBubble"));
    setViewBackgroundColor(bubble, Qt::white);
    ViewLayer::of(bubble)->setBorderWidth(0.6);
    ViewLayer::of(bubble)->setBorderColor(LuvoPalette::kHairline);
    setClipsToBounds(bubble, true);
    setUserInteractionEnabled(bubble, true);
    newsView_ = new LuvoNewsView(info, int(kWidth), LuvoNewsView::kModeList, true, bubble);
    setViewFrame(newsView_, QRectF(0, 0, kWidth, height));
}

qreal JyMyNewsView::addTimeLable(const std::shared_ptr<UserNewsInfo>& previous,
                                 const std::shared_ptr<UserNewsInfo>& info, const std::shared_ptr<UserNewsInfo>& first)
{
    const QString text = timeLableText(previous, info, first);
    if (text.isNull())
        return 10;
    timeLable_ = createTimeLabel(text);
    return 20;
}

Label* JyMyNewsView::createTimeLabel(const QString& text)
{
    auto* label = new Label(kLabelFrame, this);
    label->setObjectName(QStringLiteral("timeLable"));
    label->setTextColor(LuvoPalette::kDimText);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setText(text);
    return label;
}
