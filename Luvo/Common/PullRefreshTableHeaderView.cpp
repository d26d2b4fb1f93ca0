#include "Luvo/Common/PullRefreshTableHeaderView.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/user_defaults.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

constexpr qreal kLastUpdatedLabelFontSize = 12;
constexpr qreal kStatusLabelFontSize = 13;
constexpr QRectF kArrowImageFrame(40, 18, 16.5, 24.5);

constexpr qint64 kArrowTurnMs = 180;
constexpr qint64 kInsetSlideInMs = 200;
constexpr qint64 kInsetSlideOutMs = 300;
const QColor kTextColour(148, 148, 148);

// The arrow turns about its centre; the turn is drawn over kArrowTurnMs on the platform clock.
class ArrowLayer : public ImageView {
public:
    using ImageView::ImageView;

    qreal angle() const { return to_; }
    void turnTo(qreal angle, bool animated)
    {
        from_ = animated ? shownAngle() : angle;
        to_ = angle;
        start_ = Clock::now();
        tick_.cancel();
        if (animated)
            tick();
        update();
    }

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override
    {
        painter.translate(rect.center());
        painter.rotate(shownAngle() * 180 / M_PI);
        painter.translate(-rect.center());
        ImageView::drawRect(painter, rect);
    }

private:
    qreal shownAngle() const
    {
        const qreal p = std::clamp(qreal(Clock::now() - start_) / kArrowTurnMs, 0.0, 1.0);
        return from_ + (to_ - from_) * p;
    }
    void tick()
    {
        update();
        if (Clock::now() - start_ < kArrowTurnMs)
            tick_ = Clock::after(16, this, [this] { tick(); });
    }

    qreal from_ = 0;
    qreal to_ = 0;
    qint64 start_ = 0;
    TaskHandle tick_;
};

// "yyyy-MM-dd hh:mm:ss" on a 12-hour clock without a day-half mark.
QString lastUpdatedText(const QDateTime& date)
{
    const int hour = date.time().hour() % 12 == 0 ? 12 : date.time().hour() % 12;
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) +
           date.toString(QStringLiteral(":mm:ss"));
}

void setInsets(ScrollView* list, qreal top, qreal bottom, qint64 durationMs)
{
    ViewAnimation::animateWithDuration(durationMs, [&] { list->setContentInset({top, 0, bottom, 0}); });
}

} // namespace

PullRefreshTableHeaderView::PullRefreshTableHeaderView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    const qreal h = frame.height(), w = frame.width();
    auto makeLabel = [this](const QRectF& rect, const QFont& font) {
        auto* label = new Label(rect);
        label->setFont(font);
        label->setTextColor(kTextColour);
        label->setTextAlignment(Qt::AlignHCenter);
        addSubview(this, label);
        return label;
    };
    lastUpdatedLabel_ = makeLabel({0, h - 30, w, 20}, systemFontOfSize(kLastUpdatedLabelFontSize));
    statusLabel_ = makeLabel({0, h - 48, w, 20}, boldSystemFontOfSize(kStatusLabelFontSize));
    arrowImage_ = new ArrowLayer(kArrowImageFrame);
    arrowImage_->setContentMode(ContentMode::ScaleAspectFit);
    arrowImage_->setImage(Image::imageNamed(QStringLiteral("whiteArrow.png")));
    addSubview(this, arrowImage_);
    activityView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray);
    setViewFrame(activityView_, {40, h - 38, 20, 20});
    addSubview(this, activityView_);
    setState(PullRefreshNormal);
}

qreal PullRefreshTableHeaderView::arrowAngle() const
{
    return static_cast<ArrowLayer*>(arrowImage_)->angle();
}

void PullRefreshTableHeaderView::layoutSubviews()
{
    // The labels stretch with the header's width.
    const qreal w = viewBounds(this).width();
    for (Label* label : {lastUpdatedLabel_, statusLabel_}) {
        QRectF frame = viewFrame(label);
        frame.setWidth(w);
        setViewFrame(label, frame);
    }
}

void PullRefreshTableHeaderView::setState(int state)
{
    auto* arrow = static_cast<ArrowLayer*>(arrowImage_);
    switch (state) {
    case PullRefreshPulling:
        statusLabel_->setText(localizedString(QStringLiteral("Loosen to refresh ...")));
        arrow->turnTo(M_PI, true);
        break;
    case PullRefreshNormal:
        if (state_ == PullRefreshPulling)
            arrow->turnTo(0, true);
        statusLabel_->setText(localizedString(QStringLiteral("Down to refresh ...")));
        activityView_->stopAnimating();
        setViewHidden(arrow, false);
        if (state_ != PullRefreshPulling)
            arrow->turnTo(0, false);
        refreshLastUpdatedDate();
        break;
    case PullRefreshLoading:
        statusLabel_->setText(localizedString(QStringLiteral("Refreshing ...")));
        activityView_->startAnimating();
        setViewHidden(arrow, true);
        break;
    default: break;
    }
    state_ = state;
}

void PullRefreshTableHeaderView::refreshLastUpdatedDate()
{
    const std::optional<QDateTime> date = askOptional(delegate_.get(), [this](PullRefreshTableHeaderDelegate& d) {
        return d.refreshTableHeaderDataSourceLastUpdated(this);
    });
    if (!date) {
        lastUpdatedLabel_->setText(QString());
        return;
    }
    lastUpdatedLabel_->setText(
        localizedString(QStringLiteral("Update: %@")).replace(QStringLiteral("%@"), lastUpdatedText(*date)));
    UserDefaults::standardUserDefaults().setObjectForKey(lastUpdatedLabel_->text(), kLastRefreshKey);
}

bool PullRefreshTableHeaderView::delegateIsLoading()
{
    PullRefreshTableHeaderDelegate* delegate = delegate_.get();
    return delegate && delegate->refreshTableHeaderDataSourceIsLoading(this);
}

void PullRefreshTableHeaderView::refreshScrollViewDidScroll(ScrollView* list)
{
    const qreal y = list->contentOffset().y();
    if (state_ == PullRefreshLoading) {
        const qreal top = std::min(std::max(-y, 0.0), kLoadingInset);
        list->setContentInset({top, 0, qreal(bottomContentInset_), 0});
        return;
    }
    if (!list->isDragging())
        return;
    const bool loading = delegateIsLoading();
    if (state_ == PullRefreshPulling && y > -kPullThreshold && y < 0 && !loading)
        setState(PullRefreshNormal);
    else if (state_ == PullRefreshNormal && y < -kPullThreshold && !loading)
        setState(PullRefreshPulling);
}

void PullRefreshTableHeaderView::refreshScrollViewDidEndDragging(ScrollView* list)
{
    const bool loading = delegateIsLoading();
    if (list->contentOffset().y() <= -kPullThreshold && !loading)
        triggerRefresh(list, 0);
}

void PullRefreshTableHeaderView::triggerRefresh(ScrollView* list, int bottomInset)
{
    QPointer<PullRefreshTableHeaderView> self(this);
    if (PullRefreshTableHeaderDelegate* delegate = delegate_.get())
        delegate->refreshTableHeaderDidTriggerRefresh(this);
    if (!self)
        return;
    setState(PullRefreshLoading);
    setInsets(list, kLoadingInset, bottomInset, kInsetSlideInMs);
}

void PullRefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView* list)
{
    setInsets(list, topContentInset_, bottomContentInset_, kInsetSlideOutMs);
    // The platform's list follows a shrinking top inset back to its new resting place.
    if (!list->isDragging() && list->contentOffset().y() < -topContentInset_)
        list->setContentOffset({list->contentOffset().x(), qreal(-topContentInset_)}, true);
    setState(PullRefreshNormal);
}

void PullRefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoadingAsync(ScrollView* list)
{
    QPointer<PullRefreshTableHeaderView> self(this);
    QPointer<ScrollView> target(list);
    Dispatch::main([self, target] {
        if (self && target)
            self->refreshScrollViewDataSourceDidFinishedLoading(target);
    });
}

void PullRefreshTableHeaderView::forceToRefresh(ScrollView* list)
{
    if (delegateIsLoading())
        return;
    triggerRefresh(list, bottomContentInset_);
}
