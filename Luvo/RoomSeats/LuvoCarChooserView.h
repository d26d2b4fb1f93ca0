// The content of the room's car chooser dialog (280 x 130): the user's cars two to a page in a
// paging scroll view (tag 100), each a button with the car's picture, icon and name, and page dots
// under them (hidden for a single page). Car 0 starts selected. Taps on a car and the scrolling are
// reported to the room, which keeps the chosen car. Main thread only.
#pragma once

#include "Luvo/Common/MyPageControl.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class Button;

class LuvoCarChooserView : public View, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int kScrollViewTag = 100;
    static constexpr qreal kCarWidth = 125;

    // `carClicked` hears the tapped car button (its tag is the car's place in `cars`);
    // `didScroll` hears the scroll view as it moves.
    LuvoCarChooserView(const QList<std::shared_ptr<TACarInfo>>& cars, std::function<void(Button*)> carClicked,
                       std::function<void(ScrollView*)> didScroll, QWidget* parent = nullptr);

    static int pageCount(qsizetype carCount) { return int(carCount * 0.5 + 0.5); }

    ScrollView* scrollView() const { return scrollView_; }
    MyPageControl* pageControl() const { return pageControl_; }
    QList<Button*> carButtons() const;

private:
    void scrollViewDidScroll(ScrollView* scrollView) override;
    Button* makeCarButton(const TACarInfo& car, qreal x, int index);

    QPointer<ScrollView> scrollView_;
    QPointer<MyPageControl> pageControl_;
    std::function<void(Button*)> carClicked_;
    std::function<void(ScrollView*)> didScroll_;
};
