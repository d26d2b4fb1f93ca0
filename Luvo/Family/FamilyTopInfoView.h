// The banner at the top of a family's home page: two pages (the poster with the name, counts and
// creation date; the notice) that turn once: five seconds after the record arrives it shows the
// notice, five seconds later it returns to the first page and stays. A drag stops the turning for
// good. Turns run on the platform clock.
#pragma once

#include "Luvo/Common/CustomPageControl.h"

#include "platform/clock.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <QPointer>

#include <memory>

class FamilyInfo;

class FamilyTopInfoView : public View, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kTurnMs = 5000;
    static constexpr qreal kPageWidth = 320;

    explicit FamilyTopInfoView(const QRectF& frame, QWidget* parent = nullptr);
    ~FamilyTopInfoView() override;

    void setFamilyInfo(const std::shared_ptr<FamilyInfo>& info) { familyInfo_ = info; }
    // Builds both pages and starts the turns.
    void setScrollViewContent();
    void scrollToNextPage();
    void stopTimer();
    bool isTimerRunning() const { return timer_ && timer_->isValid(); }

    ScrollView* scrollView() const { return scrollView_; }
    CustomPageControl* pageControl() const { return pageControl_; }
    Label* noticeLabel() const { return noticeLabel_; }

    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(ScrollView* scrollView) override;

private:
    Label* bannerLabel(const QRectF& frame, qreal fontSize, const QString& text);

    QPointer<ScrollView> scrollView_;
    QPointer<CustomPageControl> pageControl_;
    QPointer<Label> noticeLabel_;
    std::unique_ptr<Timer> timer_;
    std::weak_ptr<FamilyInfo> familyInfo_;
};
