/*
 * Builds both faces of a forecast row once, as two containers over the time line, and shows one at
 * a time. Each setter hides the other face and refills its own, so a reused cell can change from
 * header to show and back. A show's map decides the rest: the banner key sets the frame's height,
 * and actStatus and isSub choose the button's text and colours. The tap action is attached with
 * the first show, after which only the button's user data tells one show from another.
 */
#include "Luvo/NewMain/home/JyForecastCell.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/string_table.h"

namespace {

constexpr QRectF kTimeLabelFrame(45, 12, 60, 18);
constexpr qreal kTimeLabelFontSize = 13;
// Ends at 45 + 170 = 215, 5 points short of the button, which starts at kWidth - 100 = 220.
constexpr QRectF kTitleLabelFrame(45, 34, 170, 22);
constexpr qreal kTitleLabelFontSize = 15;
constexpr qreal kEnterButtonTitleFontSize = 13;
constexpr QRectF kDateLabelFrame(35, 5, 200, 20);
constexpr qreal kDateLabelFontSize = 14;
constexpr QRectF kYearLabelFrame(35, 23, 200, 16);
constexpr qreal kYearLabelFontSize = 12;

// The layout is fixed to this width and does not follow the table's.
constexpr qreal kWidth = 320;
constexpr qreal kLineX = 20;
const QColor kSubscribedGrey(201, 201, 201);

} // namespace

JyForecastCell::JyForecastCell(const QString& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier)
{
    setViewFrame(this, {0, 0, kWidth, kShowHeight});
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::transparent);
    // The time line runs down the left of every row.
    auto* line = new View(QRectF(kLineX, 0, 1, kShowWithBannerHeight));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(contentView(), line);

    // Tall enough for the banner, which runs from 67 to 127; the stretched frame then ends at 131.
    contentState_ = new View(QRectF(0, 0, kWidth, kShowWithBannerHeight));
    imgViewFrame_ = new ImageView(QRectF(35, 4, kWidth - 45, kShowHeight - 8));
    const ImagePtr frame = Image::imageNamed(QStringLiteral("forecast_frame_bg.png"));
    // Caps of width - 2 and height - 2 leave one column and one row to stretch, next to the last
    // ones. A 40 by 30 picture gets caps 38 and 28, so all that is drawn left of and above them
    // keeps its size.
    if (frame)
        imgViewFrame_->setImage(frame->stretchableImageWithLeftCapWidthTopCapHeight(int(frame->size().width()) - 2,
                                                                                    int(frame->size().height()) - 2));
    // 13 points wide from x = 14, so its middle, 20.5, is that of the 1-point time line at 20.
    imgViewClock_ = new ImageView(QRectF(kLineX - 6, 14, 13, 13));
    lblTime_ = new Label(kTimeLabelFrame);
    lblTime_->setFont(systemFontOfSize(kTimeLabelFontSize));
    lblTitle_ = new Label(kTitleLabelFrame);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setFont(systemFontOfSize(kTitleLabelFontSize));
    lblTitle_->setTextColor(LuvoPalette::kDarkText);
    imgViewBanner_ = new ImageView(QRectF(45, kShowHeight - 4, kWidth - 65, 60));
    imgViewBanner_->setContentMode(ContentMode::ScaleAspectFill);
    // Aspect fill lets the picture run past the banner's bounds; the mask cuts it off there.
    ViewLayer::of(imgViewBanner_)->setMasksToBounds(true);
    btnEnter_ = new JyButton(QRectF(kWidth - 100, 20, 80, 30));
    btnEnter_->setObjectName(QStringLiteral("btnEnter"));
    btnEnter_->setTitleFont(systemFontOfSize(kEnterButtonTitleFontSize));
    ViewLayer::of(btnEnter_)->setCornerRadius(3);
    ViewLayer::of(btnEnter_)->setMasksToBounds(true);
    ViewLayer::of(btnEnter_)->setBorderWidth(1);
    for (QWidget* v :
         std::initializer_list<QWidget*>{imgViewFrame_, imgViewClock_, lblTime_, lblTitle_, imgViewBanner_, btnEnter_})
        addSubview(contentState_, v);

    timeState_ = new View(QRectF(0, 0, kWidth, kHeaderWithYearHeight));
    lblDate_ = new Label(kDateLabelFrame);
    lblDate_->setObjectName(QStringLiteral("lblDate"));
    lblDate_->setFont(boldSystemFontOfSize(kDateLabelFontSize));
    lblDate_->setTextColor(LuvoPalette::kAccent);
    lblYear_ = new Label(kYearLabelFrame);
    lblYear_->setObjectName(QStringLiteral("lblYear"));
    lblYear_->setFont(systemFontOfSize(kYearLabelFontSize));
    lblYear_->setTextColor(LuvoPalette::kSecondaryText);
    auto* dot = new View(QRectF(kLineX - 4, 11, 9, 9));
    setViewBackgroundColor(dot, LuvoPalette::kAccent);
    // Half of the 9-point side, which makes the square a circle.
    ViewLayer::of(dot)->setCornerRadius(4.5);
    // One point wider than the line on either side and 11 high, it hides the line down to the
    // dot's top in the screen's own background colour.
    viewCover_ = new View(QRectF(kLineX - 1, 0, 3, 11));
    setViewBackgroundColor(viewCover_, LuvoPalette::kScreenBackground);
    for (QWidget* v : std::initializer_list<QWidget*>{viewCover_, dot, lblDate_, lblYear_})
        addSubview(timeState_, v);
    addSubview(contentView(), contentState_);
    // Both containers are added after the line, so the clock, the dot and the cover lie over it.
    addSubview(contentView(), timeState_);
}

void JyForecastCell::setInfoAndTargetAndAction(const QVariantMap& show, const QVariant& userData, QObject* target,
                                               std::function<void(JyButton*)> action)
{
    contentState_->setHidden(false);
    timeState_->setHidden(true);
    lblTitle_->setText(show.value(QStringLiteral("actTitle")).toString());
    // startTime is in milliseconds and the formatter is given seconds. It is read as a double
    // because a present-day time in milliseconds does not fit a 32-bit int.
    lblTime_->setText(LuvoTools::formatHourMinuteString(jsonDouble(show.value(QStringLiteral("startTime"))) / 1000));
    const QString banner = show.value(QStringLiteral("actBanner")).toString();
    // The key's presence decides, not its text: a show with an empty actBanner still gets the
    // banner view and the tall frame.
    const bool hasBanner = show.contains(QStringLiteral("actBanner"));
    imgViewBanner_->setHidden(!hasBanner);
    if (hasBanner)
        WebImage::setImageWithURL(imgViewBanner_, banner);
    QRectF frame = viewFrame(imgViewFrame_);
    // Set for every show, since a reused row may have the other height: 135 - 8 = 127 with a
    // banner, 71 - 8 = 63 without.
    frame.setHeight((hasBanner ? kShowWithBannerHeight : kShowHeight) - 8);
    setViewFrame(imgViewFrame_, frame);

    // Any status but 0 counts as live, and live goes before the subscription: a subscribed show
    // that is on air offers the room.
    const bool live = jsonInt(show.value(QStringLiteral("actStatus"))) != 0;
    const bool subscribed = jsonInt(show.value(QStringLiteral("isSub"))) != 0;
    QString title;
    QColor titleColour, background, border, timeColour;
    if (live) {
        title = localizedString(QStringLiteral("Into the room"));
        titleColour = Qt::white;
        background = LuvoPalette::kAccent;
        border = LuvoPalette::kAccent;
        timeColour = LuvoPalette::kAccent;
    } else {
        // Not live: a subscribed show is greyed in title and border, an open one takes the accent.
        // The clock and the time are muted in both cases.
        title = localizedString(subscribed ? QStringLiteral("已订阅") : QStringLiteral("开播通知"));
        titleColour = subscribed ? kSubscribedGrey : LuvoPalette::kAccent;
        background = Qt::white;
        border = subscribed ? kSubscribedGrey : LuvoPalette::kAccent;
        timeColour = LuvoPalette::kMuted;
    }
    btnEnter_->setTitleForState(title);
    btnEnter_->setTitleColorForState(titleColour);
    // The button's background is a picture, so the plain colour is made into a 2 by 2 image.
    btnEnter_->setBackgroundImageForState(ImageTools::imageWithColorAndSize(background, QSizeF(2, 2)));
    ViewLayer::of(btnEnter_)->setBorderColor(border);
    imgViewClock_->setImage(Image::imageNamed(live ? QStringLiteral("forecast_clock_highlighted")
                                                   : QStringLiteral("forecast_clock_normal")));
    lblTime_->setTextColor(timeColour);
    // A reused row keeps the one action it was given.
    if (!hasTarget_) {
        // The flag keeps reused rows from gathering one action for each show. Later actions are
        // dropped, so the owner must pass one that works for any row and finds the show through
        // the button's user data. It must not be empty, as calling an empty std::function throws.
        btnEnter_->addTarget(target,
                             [action = std::move(action)](Button* sender) { action(static_cast<JyButton*>(sender)); });
        hasTarget_ = true;
    }
    // Outside the check above, so a reused row's old action meets the new show.
    btnEnter_->setUserData(userData);
}

void JyForecastCell::setDateAndYearAndCover(const QString& date, const QString& year, bool cover)
{
    timeState_->setHidden(false);
    contentState_->setHidden(true);
    // Set either way, so a reused first header does not keep its cover.
    viewCover_->setHidden(!cover);
    lblDate_->setText(date);
    // Null, not empty, means no year: QString() hides the label, while an empty but non-null
    // string leaves it visible without text.
    lblYear_->setHidden(year.isNull());
    lblYear_->setText(year);
}
