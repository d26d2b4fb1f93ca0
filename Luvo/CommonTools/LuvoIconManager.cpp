#include "Luvo/CommonTools/LuvoIconManager.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"

#include <QPainter>

#include <cmath>

namespace {

// Half the side, less half a point, cut towards zero: the cap that leaves the middle to stretch.
int middleCap(qreal side)
{
    return int(std::trunc(side * 0.5 - 0.5));
}

} // namespace

ImagePtr LuvoIconManager::getActorLevelIcon(int level)
{
    if (level <= 0)
        return nullptr;
    return Image::imageNamed(QStringLiteral("lv%1.png").arg(std::min(level, kMaxActorLevel)));
}

ImagePtr LuvoIconManager::getRichLevelIcon(int level)
{
    if (level < 0)
        return nullptr;
    return Image::imageNamed(QStringLiteral("v%1.png").arg(std::min(level, kMaxRichLevel)));
}

int LuvoIconManager::getEmotionIconCount()
{
    return LuvoEmoticons::kCount;
}

QString LuvoIconManager::getEmotionIconName(int index)
{
    return LuvoEmoticons::pictureName(index);
}

ImagePtr LuvoIconManager::getEmotionIcon(int index)
{
    const QString name = getEmotionIconName(index);
    return name.isNull() ? nullptr : Image::imageNamed(name);
}

ImagePtr LuvoIconManager::scaleImageToSize(const ImagePtr& image, const QSizeF& size)
{
    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (pixels.isEmpty())
        return nullptr;
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (image) {
        QPainter painter(&canvas);
        image->drawInRect(painter, QRectF(QPointF(0, 0), size));
    }
    return Image::create(std::move(canvas));
}

ImagePtr LuvoIconManager::scaleStretchableImageWithControlSize(const ImagePtr& image, const QSizeF& controlSize)
{
    if (!image)
        return nullptr;
    const qreal w = image->size().width();
    const qreal h = image->size().height();
    const qreal widthRatio = w / controlSize.width();
    const qreal heightRatio = h / controlSize.height();
    const bool wideEnough = widthRatio >= 1;
    const bool highEnough = heightRatio >= 1;
    if (wideEnough && highEnough)
        return image;
    if (wideEnough) {
        // Too low: stretch the middle row, keep the picture's width, take the control's proportions.
        const ImagePtr stretchable = image->stretchableImageWithLeftCapWidthTopCapHeight(0, middleCap(h));
        return scaleImageToSize(stretchable, QSizeF(w, std::round(controlSize.height() * widthRatio)));
    }
    if (highEnough) {
        // Too narrow: stretch the middle column, keep the picture's height.
        const ImagePtr stretchable = image->stretchableImageWithLeftCapWidthTopCapHeight(middleCap(w), 0);
        return scaleImageToSize(stretchable, QSizeF(std::round(controlSize.width() * heightRatio), h));
    }
    return image->stretchableImageWithLeftCapWidthTopCapHeight(middleCap(w), middleCap(h));
}

void LuvoIconManager::setImageViewWithImageName(ImageView* view, const QString& name)
{
    if (!view)
        return;
    view->setImage(scaleStretchableImageWithControlSize(Image::imageNamed(name), viewFrame(view).size()));
}

void LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(Button* button,
                                                                                          const QString& normal,
                                                                                          const QString& highlight)
{
    setBackgroundImageForButtonWithNormalImageNameAndHighlightImageNameAndSelectedImageNameAndDisabledImageName(
        button, normal, highlight, QString(), QString());
}

void LuvoIconManager::
    setBackgroundImageForButtonWithNormalImageNameAndHighlightImageNameAndSelectedImageNameAndDisabledImageName(
        Button* button, const QString& normal, const QString& highlight, const QString& selected,
        const QString& disabled)
{
    if (!button)
        return;
    const QSizeF size = viewFrame(button).size();
    const std::pair<const QString&, int> states[] = {
        {normal, ControlStateNormal},
        {highlight, ControlStateHighlighted},
        {selected, ControlStateSelected},
        {disabled, ControlStateDisabled},
    };
    for (const auto& [name, state] : states) {
        if (!name.isNull())
            button->setBackgroundImageForState(scaleStretchableImageWithControlSize(Image::imageNamed(name), size),
                                               state);
    }
}
