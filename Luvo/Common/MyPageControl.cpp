#include "Luvo/Common/MyPageControl.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"

void MyPageControl::setCurrentPage(int page)
{
    PageControl::setCurrentPage(page);
    updateDots();
}

QSizeF MyPageControl::sizeForNumberOfPages(int pageCount) const
{
    const int pages = qMax(0, pageCount);
    return {pages * kDotSize + qMax(0, pages - 1) * kDotSpacing, viewFrame(this).height()};
}

void MyPageControl::layoutSubviews()
{
    PageControl::layoutSubviews();
    updateDots();
}

void MyPageControl::updateDots()
{
    const QList<QWidget*> dots = dotViews();
    for (int i = 0; i < dots.size(); ++i) {
        const ImagePtr picture =
            Image::imageNamed(i == currentPage() ? QStringLiteral("room-line-1") : QStringLiteral("room-line-2"));
        if (!picture)
            continue; // the control's own dots stay
        auto* dot = dots.at(i)->findChild<ImageView*>();
        if (!dot) {
            dot = new ImageView(viewBounds(dots.at(i)));
            addSubview(dots.at(i), dot);
        }
        dot->setImage(picture);
    }
}
