/*
 * Lays the cars out as buttons in a paging scroll view and passes taps and scrolling on through
 * two callbacks. The view changes neither the selection nor the current dot after construction;
 * that is left to whoever handles the callbacks. The scroll view has to exist before the first car
 * button, because each button is created as its child.
 */
#include "Luvo/RoomSeats/LuvoCarChooserView.h"

#include "Luvo/Common/MyPageControl.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kChooserFrame(0, 0, 280, 130);
constexpr QRectF kScrollFrame(0, 10, 280, 100);
constexpr QRectF kDotsFrame(0, 104, 280, 30);
constexpr qreal kFontSize = 13;

} // namespace

LuvoCarChooserView::LuvoCarChooserView(const QList<std::shared_ptr<TACarInfo>>& cars,
                                       std::function<void(Button*)> carClicked,
                                       std::function<void(ScrollView*)> didScroll, QWidget* parent)
    : View(kChooserFrame, parent), carClicked_(std::move(carClicked)), didScroll_(std::move(didScroll))
{
    setObjectName(QStringLiteral("carChooserView"));
    setViewBackgroundColor(this, Qt::transparent);
    auto* scroll = new ScrollView(kScrollFrame, this);
    scroll->setObjectName(QStringLiteral("carScrollView"));
    setViewBackgroundColor(scroll, Qt::white);
    scroll->setPagingEnabled(true);
    scroll->setBounces(false);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    setViewTag(scroll, kScrollViewTag);
    scroll->setDelegate(this);
    // Half pages round up: 3 cars give int(2.0) = 2 pages, and no cars give 0 pages and an empty
    // content width.
    const int pages = pageCount(cars.size());
    scroll->setContentSize(QSizeF(280.0 * pages, 100));
    scrollView_ = scroll;

    // Two cars a page: at 10 and 145 of each 280-point page.
    qreal x = 10;
    for (int i = 0; i < cars.size(); ++i) {
        // Each pointer in the list must be non-null, as it is dereferenced without a check.
        Button* button = makeCarButton(*cars[i], x, i);
        if (i == 0)
            button->setSelected(true);
        // The gap is 10 inside a page and 20 across a page edge: 10, 145, then 290, which is 10
        // into the second page.
        x += kCarWidth + (i % 2 == 0 ? 10 : 20);
    }

    // Created after the scroll view, whose lower edge at 110 it overlaps from 104, so the dots lie
    // on top.
    auto* dots = new MyPageControl(kDotsFrame, this);
    dots->setObjectName(QStringLiteral("carPageControl"));
    dots->setNumberOfPages(pages);
    dots->setHidesForSinglePage(true);
    pageControl_ = dots;
}

// Builds one car's button inside scrollView_. The index becomes the tag, by which the click
// handler can tell the cars apart.
Button* LuvoCarChooserView::makeCarButton(const TACarInfo& car, qreal x, int index)
{
    auto* button = new Button(QRectF(x, 0, kCarWidth, 100), scrollView_);
    button->setObjectName(QStringLiteral("carButton%1").arg(index));
    setViewTag(button, index);
    LuvoIconManager::
        setBackgroundImageForButtonWithNormalImageNameAndHighlightImageNameAndSelectedImageNameAndDisabledImageName(
            button, QString(), QString(), QStringLiteral("choose-bg"), QString());
    button->addTarget(this, [this](Button* sender) {
        if (carClicked_)
            carClicked_(sender);
    });

    auto* photo = new ImageView(QRectF((kCarWidth - 75) / 2, 20, 75, 40), button);
    photo->setObjectName(QStringLiteral("carPhoto"));
    WebImage::setImageWithURL(photo, car.photo);
    // Icon, a 5-point gap and the name, centred together.
    const QFont font = boldSystemFontOfSize(kFontSize);
    const qreal nameWidth = textWidth(car.name, font);
    // The row is centred by its total width: a 40-wide name makes 15 + 5 + 40 = 60, so the icon
    // starts at 32.5 and the name at 52.5.
    const qreal left = (kCarWidth - (15 + 5 + nameWidth)) / 2;
    auto* icon = new ImageView(QRectF(left, 70, 15, 15), button);
    WebImage::setImageWithURL(icon, car.icon);
    auto* name = new Label(QRectF(left + 20, 70, nameWidth, 15), button);
    name->setObjectName(QStringLiteral("carName"));
    name->setFont(font);
    name->setText(car.name);
    setViewBackgroundColor(name, Qt::transparent);
    return button;
}

QList<Button*> LuvoCarChooserView::carButtons() const
{
    QList<Button*> buttons;
    for (QWidget* child : subviews(scrollView_))
        if (auto* button = qobject_cast<Button*>(child))
            buttons << button;
    return buttons;
}

// Required by the delegate interface; the event is handed on as it is, and dropped if no callback
// was given.
void LuvoCarChooserView::scrollViewDidScroll(ScrollView* scrollView)
{
    if (didScroll_)
        didScroll_(scrollView);
}
