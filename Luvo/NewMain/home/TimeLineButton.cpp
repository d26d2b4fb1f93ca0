#include "Luvo/NewMain/home/TimeLineButton.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kTitleFontSize = 13;
constexpr qreal kDayFontSize = 11;
constexpr QRectF kPictureFrame(38, 3, 30, 26);
constexpr QRectF kTitleFrame(3, 2, 97, 16);
constexpr QRectF kDayFrame(3, 20, 97, 11);
constexpr QRectF kDotFrame(40, 33, 21, 21);
constexpr QRectF kLineFrame(5, 42, 310, 12);

Label* centredLabel(const QRectF& frame, int fontSize, const QColor& color, const QString& text)
{
    auto* label = new Label(frame);
    QFont font = label->font();
    font.setPixelSize(fontSize);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(Qt::AlignCenter);
    label->setNumberOfLines(1);
    label->setText(text);
    return label;
}

} // namespace

TimeLineView::TimeLineView(const QRectF& frame, const QVariant& entry, int index, QWidget* parent) : View(frame, parent)
{
    const std::shared_ptr<ActionInfo> action = recordCast<ActionInfo>(entry);
    if (!action) {
        auto* picture = new ImageView(Image::imageNamed(index == 1 ? QStringLiteral("home_time line_ufo")
                                                                   : QStringLiteral("home_time line_coffee")));
        setViewFrame(picture, kPictureFrame);
        addSubview(this, picture);
    } else {
        const bool live = action->actStatus == 1;
        addSubview(this, centredLabel(kTitleFrame, kTitleFontSize,
                                      live ? LuvoPalette::kDarkText : LuvoPalette::kSecondaryText, action->actTitle));
        const QString day = action->startDate();
        addSubview(this,
                   centredLabel(kDayFrame, kDayFontSize, live ? LuvoPalette::kAccent : LuvoPalette::kDimText,
                                day == localizedString(QStringLiteral("Today")) ? action->startHourMinute() : day));
    }
    auto* dot =
        new ImageView(Image::imageNamed(action && action->actStatus == 1 ? QStringLiteral("home_time line_spot_1")
                                                                         : QStringLiteral("home_time line_spot_2")));
    setViewFrame(dot, kDotFrame);
    addSubview(this, dot);
    setUserInteractionEnabled(this, false);
}

TimeLineButton::TimeLineButton(const QRectF& frame, const QVariantList& entries, QWidget* parent) : View(frame, parent)
{
    const qreal height = frame.height();
    if (entries.isEmpty() || !recordCast<ActionInfo>(entries.first())) {
        auto* herald = new ImageView(Image::imageNamed(QStringLiteral("home_time line_herald_banner")));
        setViewFrame(herald, QRectF(0, 0, frame.width(), height));
        addSubview(this, herald);
    } else {
        auto* line = new ImageView(Image::imageNamed(QStringLiteral("home_time line_bg")));
        setViewFrame(line, kLineFrame);
        addSubview(this, line);
        for (int i = 0; i < 3; ++i)
            addSubview(this, new TimeLineView(QRectF(100 * i + 5, 5, 100, height), entries.value(i, jsonNull()), i));
    }
    btnMask_ = new Button(QRectF(0, 0, 310, height));
    btnMask_->setObjectName(QStringLiteral("timeLineMask"));
    btnMask_->setBackgroundImageForState(Image::imageNamed(QStringLiteral("Black_alpha30")), ControlStateHighlighted);
    addSubview(this, btnMask_);
}

void TimeLineButton::addTarget(QObject* target, std::function<void(Button* sender)> action)
{
    btnMask_->addTarget(target, std::move(action));
}
