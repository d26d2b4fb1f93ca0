#include "Luvo/News/JyHotShotsCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr qreal kCountFontSize = 12;
constexpr QRectF kHalfEyeFrame(0, 9.5, 15, 8);

} // namespace

JyHotShotsCell::JyHotShotsCell(const QString& reuseIdentifier, std::function<void(Button*)> action)
    : TableViewCell(Style::Default, reuseIdentifier), action_(std::move(action))
{
    setSelectionStyle(SelectionStyle::None);
    left_ = makeHalf(5);
    right_ = makeHalf(5 + kPosterWidth + 4);
}

JyHotShotsCell::Half JyHotShotsCell::makeHalf(qreal x)
{
    View* content = contentView();
    Half half;
    half.poster = new Button(QRectF(x, 3, kPosterWidth, kPosterHeight), content);
    half.poster->setObjectName(QStringLiteral("poster"));
    half.poster->addTarget(this, [this](Button* sender) {
        if (action_)
            action_(sender);
    });
    const qreal strip = 3 + kPosterHeight - 15;
    half.gradient = new ImageView(QRectF(x, strip, kPosterWidth, 15), content);
    half.gradient->setImage(Image::imageNamed(QStringLiteral("gray_gradient.png")));
    if (!half.gradient->image())
        setViewBackgroundColor(half.gradient, LuvoPalette::kLightShade);
    setUserInteractionEnabled(half.gradient, false);
    const auto label = [content](const QRectF& frame, const char* name) {
        auto* l = new Label(frame, content);
        l->setObjectName(QLatin1String(name));
        l->setFont(systemFontOfSize(kCountFontSize));
        l->setTextColor(Qt::white);
        setUserInteractionEnabled(l, false);
        return l;
    };
    half.title = label(QRectF(x, strip, 110, 15), "title");
    half.duration = label(QRectF(x + kPosterWidth - 45, strip, 42, 15), "duration");
    half.duration->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    half.capsule = new View(QRectF(x + kPosterWidth - 60, 6, 55, kCapsuleHeight), content);
    half.capsule->setObjectName(QStringLiteral("capsule"));
    setViewBackgroundColor(half.capsule, LuvoPalette::kMaskShade);
    ViewLayer::of(half.capsule)->setCornerRadius(kCapsuleHeight / 2);
    setUserInteractionEnabled(half.capsule, false);
    half.eye = new ImageView(kHalfEyeFrame, content);
    half.eye->setImage(Image::imageNamed(QStringLiteral("hot_shots_time_eye")));
    half.count = label(QRectF(0, 6, 20, kCapsuleHeight), "viewCount");
    return half;
}

void JyHotShotsCell::setHalfHidden(const Half& half, bool hidden)
{
    for (QWidget* view : std::initializer_list<QWidget*>{half.poster, half.gradient, half.title, half.duration,
                                                         half.capsule, half.eye, half.count})
        setViewHidden(view, hidden);
}

void JyHotShotsCell::fill(Half& half, const QString& poster, const QString& title, int duration, int viewTimes,
                          const ImagePtr& placeholder, int tag, const QString& prefix)
{
    WebImage::setImageWithURL(half.poster, prefix + poster, placeholder);
    setViewTag(half.poster, tag);
    half.title->setText(QStringLiteral(" ") + title);
    half.duration->setText(LuvoTools::formatDurationString(duration));
    half.count->setText(QString::number(viewTimes));
    // The capsule fits the count: label, eye icon to its left, capsule from half its height
    // before the icon to its own right edge.
    const QRectF capsule = viewFrame(half.capsule);
    const qreal textWidth =
        std::ceil(QFontMetricsF(systemFontOfSize(kCountFontSize)).horizontalAdvance(half.count->text())) + 4;
    const qreal countRight = capsule.right() - kCapsuleHeight / 2;
    setViewFrame(half.count, QRectF(countRight - textWidth, capsule.y(), textWidth, kCapsuleHeight));
    const QRectF eye = viewFrame(half.eye);
    setViewFrame(half.eye, QRectF(countRight - textWidth - eye.width(),
                                  capsule.y() + (kCapsuleHeight - eye.height()) / 2, eye.width(), eye.height()));
    const qreal left = viewFrame(half.eye).x() - kCapsuleHeight / 2;
    setViewFrame(half.capsule, QRectF(left, capsule.y(), capsule.right() - left, kCapsuleHeight));
    setHalfHidden(half, false);
}

void JyHotShotsCell::setPosters(const QString& leftPoster, const QString& leftTitle, int leftDuration,
                                int leftViewTimes, const QString& rightPoster, const QString& rightTitle,
                                int rightDuration, int rightViewTimes, const ImagePtr& placeholder, int row,
                                const QString& mediaPathPrefix)
{
    fill(left_, leftPoster, leftTitle.isNull() ? QString(QLatin1String("")) : leftTitle, leftDuration, leftViewTimes,
         placeholder, 2 * row, mediaPathPrefix);
    if (rightPoster.isNull()) {
        setHalfHidden(right_, true);
        return;
    }
    fill(right_, rightPoster, rightTitle, rightDuration, rightViewTimes, placeholder, 2 * row + 1, mediaPathPrefix);
}
