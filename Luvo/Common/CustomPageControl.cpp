#include "Luvo/Common/CustomPageControl.h"

#include "platform/uikit/image_view.h"

void CustomPageControl::setCurrentPage(int page)
{
    PageControl::setCurrentPage(page);
    const QList<QWidget*> dots = dotViews();
    for (int i = 0; i < dots.size(); ++i) {
        QWidget* dot = dots[i];
        auto* picture = qobject_cast<ImageView*>(dot);
        if (!picture) {
            setViewBackgroundColor(dot, Qt::transparent);
            picture = dot->findChild<ImageView*>(QString(), Qt::FindDirectChildrenOnly);
            if (!picture) {
                picture = new ImageView(QRectF(0, 0, dotSize_, dotSize_));
                addSubview(dot, picture);
            }
        }
        const QRectF frame = viewFrame(picture);
        setViewFrame(picture, {frame.topLeft(), QSizeF(dotSize_, dotSize_)});
        picture->setImage(Image::imageNamed(i == currentPage() ? activeImage_ : inactiveImage_));
    }
}
