/*
 * Fills a paging scroll view with two pages built from a family record and turns them with a
 * repeating timer. The constructor makes only the empty scroller and the dots;
 * setScrollViewContent adds the content and starts the timer, whose ticks call scrollToNextPage.
 * The scroll offset is the one source for the current page: both the turning and the dots are
 * worked out from it. The record has to be set before the content is built, and someone else has
 * to keep it alive, because the banner holds it weakly.
 */
#include "Luvo/Family/FamilyTopInfoView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"

#include <QDateTime>

#include <algorithm>

namespace {
constexpr qreal kFamilyNameFontSize = 14;
constexpr qreal kNoticeTitleFontSize = 14;
constexpr qreal kNoticeLabelFontSize = 13;
constexpr QRectF kFrameImageFrame(30, 20, 114, 77);
constexpr QRectF kPosterFrame(32, 22, 110, 73);
constexpr QRectF kFamilyNameFrame(159, 28, 180, 20);
constexpr qreal kSmallFontSize = 11;
constexpr QRectF kCreateTimeFrame(159, 68, 180, 18);
// The second page starts at x = 320, so its content begins ten points in; the notice, 300 wide
// from 330, ends at 630, ten points before the page does.
constexpr QRectF kNoticeTitleFrame(330, 20, 60, 20);
// The notice is measured at 14 but drawn at 13, so the measured height tends to be a little more
// than the text takes.
constexpr qreal kNoticeMeasuredFontSize = 14;

constexpr int kDotSize = 6;
constexpr qreal kNoticeWidth = 300;
constexpr qreal kNoticeMaxHeight = 60;
} // namespace

FamilyTopInfoView::FamilyTopInfoView(const QRectF& frame, QWidget* parent) : View(parent)
{
    setViewFrame(this, frame);
    const QRectF bounds(QPointF(0, 0), frame.size());
    scrollView_ = new ScrollView(bounds);
    scrollView_->setObjectName(QStringLiteral("bannerScrollView"));
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setDelegate(this);
    // Two pages of the view's own width. The turns and the dots count in kPageWidth, so the frame
    // has to be 320 wide for both to agree.
    scrollView_->setContentSize(QSizeF(bounds.width() * 2, bounds.height()));
    addSubview(this, scrollView_);
    pageControl_ = new CustomPageControl(QRectF(0, 0, 2 * (kDotSize + 8), 15));
    pageControl_->setDotSize(kDotSize);
    pageControl_->setActiveImage(QStringLiteral("gnjs-d-2"));
    pageControl_->setInactiveImage(QStringLiteral("gnjs-d-1"));
    pageControl_->setNumberOfPages(2);
    pageControl_->setCurrentPage(0);
    const qreal dotsWidth = 2 * (kDotSize + 8);
    // Centres the dots on the page: 2 * (6 + 8) gives a width of 28, so x is (320 - 28) / 2 = 146.
    // Their lower edge lies 18 points above the banner's.
    setViewFrame(pageControl_, QRectF((kPageWidth - dotsWidth) / 2, bounds.height() - 18 - 15, dotsWidth, 15));
    // The dots only follow the scroller and take no touches of their own.
    setUserInteractionEnabled(pageControl_, false);
    addSubview(this, pageControl_);
}

FamilyTopInfoView::~FamilyTopInfoView()
{
    // The tick callback captures this, so the timer is invalidated before the members go.
    stopTimer();
}

Label* FamilyTopInfoView::bannerLabel(const QRectF& frame, qreal fontSize, const QString& text)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(Qt::white);
    setViewBackgroundColor(label, Qt::transparent);
    label->setText(text);
    addSubview(scrollView_, label);
    return label;
}

void FamilyTopInfoView::setScrollViewContent()
{
    // If the record was never set or its owner has dropped it, nothing is built and no timer
    // starts.
    const std::shared_ptr<FamilyInfo> info = familyInfo_.lock();
    if (!info)
        return;
    auto* frameImage = new ImageView(kFrameImageFrame);
    LuvoIconManager::setImageViewWithImageName(frameImage, QStringLiteral("family_bill_2"));
    addSubview(scrollView_, frameImage);
    auto* poster = new ImageView(kPosterFrame);
    poster->setObjectName(QStringLiteral("bannerPoster"));
    poster->setContentMode(ContentMode::ScaleAspectFill);
    setClipsToBounds(poster, true);
    WebImage::setImageWithURL(poster, info->familyPosterUrl, Image::imageNamed(QStringLiteral("bg-1")));
    addSubview(scrollView_, poster);
    bannerLabel(kFamilyNameFrame, kFamilyNameFontSize, info->familyName);
    const QFont small = systemFontOfSize(kSmallFontSize);
    const QString actors = luvo_tools_detail::localizedFormat("Actor:%d", {info->actorCount});
    // The text is measured in the font it is drawn in, so the separator and the member count can
    // follow it. A width of 40 puts the separator at 159 + 40 + 7 = 206, and the members start 7
    // points after its right edge.
    const qreal actorsWidth = textWidth(actors, small);
    bannerLabel(QRectF(159, 50, actorsWidth, 18), kSmallFontSize, actors);
    auto* separator = new View(QRectF(159 + actorsWidth + 7, 53, LuvoPalette::kHairlineWidth, 12));
    setViewBackgroundColor(separator, LuvoPalette::kHairline);
    addSubview(scrollView_, separator);
    const QString members = luvo_tools_detail::localizedFormat("Member:%d", {info->memberCount});
    bannerLabel(QRectF(viewFrame(separator).right() + 7, 50, textWidth(members, small), 18), kSmallFontSize, members);
    const QString created =
        QDateTime::fromMSecsSinceEpoch(epochMs(info->createTime / 1000) * 1000).toString(QStringLiteral("yyyy-MM-dd"));
    bannerLabel(kCreateTimeFrame, kSmallFontSize, luvo_tools_detail::localizedFormat("Create Time:%@", {created}));

    bannerLabel(kNoticeTitleFrame, kNoticeTitleFontSize, localizedString(QStringLiteral("公告")));
    // The height is that of the text wrapped at 300 points, capped at 60: a notice needing 40 gets
    // 40, one needing 95 gets 60.
    const qreal needed =
        textSize(info->familyNotice, systemFontOfSize(kNoticeMeasuredFontSize), QSizeF(kNoticeWidth, 1000)).height();
    noticeLabel_ = bannerLabel(QRectF(330, 44, kNoticeWidth, std::min(needed, kNoticeMaxHeight)), kNoticeLabelFontSize,
                               info->familyNotice);
    noticeLabel_->setNumberOfLines(4);
    // The old timer is invalidated and destroyed before the new one is made, so a repeated call
    // does not leave two of them turning the page.
    stopTimer();
    timer_.reset();
    timer_ = std::make_unique<Timer>(kTurnMs, true, this, [this] { scrollToNextPage(); });
}

void FamilyTopInfoView::scrollToNextPage()
{
    // Two ticks make the whole round. At offset 0 the first scrolls to 320 and leaves the timer
    // running; at 320 the second scrolls back to 0 and stops it.
    if (scrollView_->contentOffset().x() < kPageWidth) {
        scrollView_->setContentOffset(QPointF(kPageWidth, 0), true);
        return;
    }
    scrollView_->setContentOffset(QPointF(0, 0), true);
    stopTimer();
}

void FamilyTopInfoView::stopTimer()
{
    // Only invalidated: the timer may be ticking this very call.
    if (timer_)
        timer_->invalidate();
}

void FamilyTopInfoView::scrollViewDidScroll(ScrollView* scrollView)
{
    // The division is cut to a whole number, so the second dot lights only when its page is fully
    // reached: 319 gives 0 and 320 gives 1. A small pull past the left edge, such as -50, still
    // gives 0.
    const int page = int(scrollView->contentOffset().x() / kPageWidth);
    if (page != pageControl_->currentPage())
        pageControl_->setCurrentPage(page);
}

void FamilyTopInfoView::scrollViewWillBeginDragging(ScrollView*)
{
    stopTimer();
}
