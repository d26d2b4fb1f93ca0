/*
 * Lays out the emoticon pages as one long horizontal strip, classic pages first and then the
 * packs, but builds views just for the current page and at most one neighbour. currentView_,
 * nextView_ and xPosOffsetEmojView_ carry that state: a tag tap rebuilds it through
 * layoutEmojView(), while scrolling builds the neighbour and promotes it once a full page width
 * has passed. A null pack stands for the classic emoticons throughout. Buying runs from the
 * information page through a notice to LuvoEmojManager, whose callbacks start the download and
 * finally swap the information page for the pack's first page.
 */
#include "Luvo/GroupChat/LuvoEmojPanel.h"

#include "Luvo/Common/CustomPageControl.h"
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/GroupChat/LuvoEmojTag.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"

#include <cmath>

namespace {

// Side of a square key in points. Seven columns from x = 13 end at 13 + 7 * 42 = 307, and three
// rows from y = 12 end at 138, inside the 150 left above the page dots.
constexpr qreal kCell = 42;

// Reads the key as UTF-8, which the non-ASCII key used for the recharge button depends on.
QString text(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

LuvoEmojPanel::LuvoEmojPanel(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    setObjectName(QStringLiteral("emojPanel"));
    setViewBackgroundColor(this, LuvoPalette::kTrayBackground);
    const qreal width = frame.width();
    // Holds the scroll view and the page dots as siblings, so the dots and hairlines stay put
    // while the pages move beneath them.
    viewEomjs_ = new View(QRectF(0, 0, width, kPageAreaHeight), this);
    scrollViewEmojs_ = new ScrollView(QRectF(0, 0, width, kPageAreaHeight), viewEomjs_);
    scrollViewEmojs_->setObjectName(QStringLiteral("emojPages"));
    scrollViewEmojs_->setPagingEnabled(true);
    scrollViewEmojs_->setShowsHorizontalScrollIndicator(false);
    scrollViewEmojs_->setShowsVerticalScrollIndicator(false);
    scrollViewEmojs_->setDelegate(this);
    pageControl_ = new CustomPageControl(viewEomjs_);
    pageControl_->setObjectName(QStringLiteral("emojPageControl"));
    setViewFrame(pageControl_, QRectF(0, kPageAreaHeight - kPageControlHeight, width, kPageControlHeight));
    pageControl_->setActiveImage(QStringLiteral("emoj_page_dot_current"));
    pageControl_->setInactiveImage(QStringLiteral("emoj_page_dot"));
    // The dots only display the position; taps on them must not change the page behind the scroll
    // view's back.
    setUserInteractionEnabled(pageControl_, false);
    // Thin lines along the page area's top and bottom edges.
    for (qreal y : {0.0, kPageAreaHeight - 0.6}) {
        auto* line = new View(QRectF(0, y, width, 0.6), viewEomjs_);
        setViewBackgroundColor(line, LuvoPalette::kHairline);
    }
    scrollViewTags_ = new ScrollView(QRectF(0, kPageAreaHeight, width, LuvoEmojTag::kHeight), this);
    scrollViewTags_->setObjectName(QStringLiteral("emojTags"));
    scrollViewTags_->setShowsHorizontalScrollIndicator(false);
    setViewBackgroundColor(scrollViewTags_, Qt::white);

    LuvoEmojManager* manager = LuvoEmojManager::sharedInstance();
    arrEmojList_ = manager->arrEmojObjs();
    // The remembered pack may have left the list since it was last used. In that case, or with
    // none remembered, null selects the classic emoticons.
    currentEmojObj_ = arrEmojList_.contains(manager->lastUsedEmojObj()) ? manager->lastUsedEmojObj() : nullptr;
    // Must be filled before layoutEmojView(), because the classic page count, and with it the
    // offset of each pack page, derives from this list.
    arrDefaultEmojs_ = LuvoEmoticons::codes();
    layoutTags();
    layoutEmojView();
}

int LuvoEmojPanel::classicPageCount() const
{
    // Rounds up, so a partly filled last page counts: 40 codes give 59 / 20 = 2 pages, 41 give 60
    // / 20 = 3, and none give 0.
    return int((arrDefaultEmojs_.size() + kClassicPerPage - 1) / kClassicPerPage);
}

qreal LuvoEmojPanel::pageWidth() const
{
    return viewBounds(scrollViewEmojs_).width();
}

// Reads the tags back from the strip's subviews instead of keeping a list. Other children are
// filtered out, and sorting by x gives the order on screen, whatever order the subviews come in.
QList<LuvoEmojTag*> LuvoEmojPanel::tags() const
{
    QList<LuvoEmojTag*> out;
    for (QWidget* child : subviews(scrollViewTags_)) {
        if (auto* tag = qobject_cast<LuvoEmojTag*>(child))
            out.append(tag);
    }
    std::sort(out.begin(), out.end(), [](LuvoEmojTag* a, LuvoEmojTag* b) { return a->x() < b->x(); });
    return out;
}

// ---- Tags ------------------------------------------------------------------------------------------------

void LuvoEmojPanel::layoutTags()
{
    for (LuvoEmojTag* tag : tags())
        removeFromSuperview(tag);
    // The leading null entry becomes the classic tag, so pack i of the list sits at position i +
    // 1. It also compares equal to a null currentEmojObj_, which selects the classic tag without a
    // special case.
    QList<LuvoEmojPackPtr> packs{nullptr};
    packs += arrEmojList_;
    for (int i = 0; i < packs.size(); ++i) {
        auto* tag = new LuvoEmojTag(packs.at(i), scrollViewTags_);
        setViewFrame(tag, QRectF(LuvoEmojTag::kWidth * i, 0, LuvoEmojTag::kWidth, LuvoEmojTag::kHeight));
        tag->addTargetAndAction([this](LuvoEmojTag* tapped) { onTagTapped(tapped); });
        tag->setSelected(packs.at(i) == currentEmojObj_);
        if (tag->isSelected())
            scrollViewTags_->scrollRectToVisible(viewFrame(tag), false);
        tag->show();
    }
    scrollViewTags_->setContentSize(QSizeF(LuvoEmojTag::kWidth * packs.size(), LuvoEmojTag::kHeight));
}

void LuvoEmojPanel::onTagTapped(LuvoEmojTag* tag)
{
    // The selection comes first because layoutEmojView() builds its page from currentEmojObj_. The
    // strip needs no scrolling, as the tapped tag is already in view.
    selectEmojObj(tag->getEmojPackObject(), false);
    layoutEmojView();
}

// Makes `pack` current, null meaning the classic emoticons, and stores the choice in the shared
// manager, where the constructor of the next panel picks it up. It touches the tags but not the
// pages; callers bring those into line themselves.
void LuvoEmojPanel::selectEmojObj(const LuvoEmojPackPtr& pack, bool scrollTag)
{
    currentEmojObj_ = pack;
    LuvoEmojManager::sharedInstance()->setLastUsedEmoj(pack);
    for (LuvoEmojTag* tag : tags()) {
        const bool mine = tag->getEmojPackObject() == pack;
        tag->setSelected(mine);
        if (!mine)
            continue;
        tag->setNewTagDisappeared();
        if (scrollTag)
            scrollViewTags_->scrollRectToVisible(viewFrame(tag), false);
    }
}

// ---- Page area -------------------------------------------------------------------------------------------

void LuvoEmojPanel::setContentWidth()
{
    // The last pack's start index plus its page count covers the pages of all packs, provided
    // pageIndex runs on in list order. With 2 classic pages and a last pack at index 3 with 2
    // pages, the strip is 2 + 3 + 2 = 7 pages wide.
    int pages = classicPageCount();
    if (!arrEmojList_.isEmpty())
        pages += arrEmojList_.last()->pageIndex + arrEmojList_.last()->pageNumber;
    scrollViewEmojs_->setContentSize(QSizeF(pageWidth() * pages, viewBounds(scrollViewEmojs_).height()));
}

// Gives the x of a page in the strip. Page numbers count from 1, pageIndex from 0 after the
// classic pages: at width 320 with 2 classic pages, page 2 of a pack with pageIndex 3 lies at 320
// * (2 + 3 + 2 - 1) = 1920.
qreal LuvoEmojPanel::slotOf(const LuvoEmojView* view) const
{
    if (!view->emojPackObj)
        return pageWidth() * (view->currentPageNumber - 1);
    return pageWidth() * (classicPageCount() + view->emojPackObj->pageIndex + view->currentPageNumber - 1);
}

void LuvoEmojPanel::layoutEmojView()
{
    // With no current view scrollViewDidScroll() returns at once, so a scroll event raised while
    // the pages are torn down and resized cannot place a neighbour.
    currentView_ = nullptr;
    nextView_ = nullptr;
    for (QWidget* child : subviews(scrollViewEmojs_)) {
        if (qobject_cast<LuvoEmojView*>(child))
            removeFromSuperview(child);
    }
    setContentWidth();
    LuvoEmojView* view = nullptr;
    if (currentEmojObj_) {
        view = makeFirstPageOf(currentEmojObj_, false);
        if (currentEmojObj_->fileStatus == LuvoEmojPackObject::kDownloaded)
            showPageControl(currentEmojObj_->pageNumber, 0);
        else
            setViewHidden(pageControl_, true);
    } else {
        view = makeClassicPage(1);
        showPageControl(classicPageCount(), 0);
    }
    const qreal x = slotOf(view);
    setViewFrame(view, QRectF(x, 0, pageWidth(), viewBounds(view).height()));
    // Set before the offset moves, so that a scroll event from the jump measures a distance of 0
    // rather than taking it for a swipe.
    xPosOffsetEmojView_ = x;
    view->show();
    currentView_ = view;
    scrollViewEmojs_->setContentOffset(QPointF(x, 0), false);
}

void LuvoEmojPanel::showPageControl(int pages, int current)
{
    pageControl_->setNumberOfPages(pages);
    pageControl_->setCurrentPage(current);
    setViewHidden(pageControl_, false);
    // Keeps the dots above the scroll view they share a parent with.
    pageControl_->raise();
}

// Builds a classic page; `page` counts from 1, and a number outside the range gives null. The new
// view still lies at x = 0, and the caller moves it to its place.
LuvoEmojView* LuvoEmojPanel::makeClassicPage(int page)
{
    if (page < 1 || page > classicPageCount())
        return nullptr;
    auto* view = new LuvoEmojView(QRectF(0, 0, pageWidth(), kPageAreaHeight - kPageControlHeight), scrollViewEmojs_);
    view->setObjectName(QStringLiteral("classicPage%1").arg(page));
    view->currentPageNumber = page;
    for (int k = 0; k < kClassicPerPage; ++k) {
        // The same index picks the icon and the code, so both tables must keep the same order. On
        // page 2, k = 9 gives index 29 in column 2, row 1, at x = 13 + 84 = 97 and y = 12 + 42 =
        // 54.
        const int index = kClassicPerPage * (page - 1) + k;
        if (index >= arrDefaultEmojs_.size())
            break;
        auto* cell = new JyButton(QRectF(13 + kCell * (k % 7), 12 + kCell * (k / 7), kCell, kCell), view);
        cell->setObjectName(QStringLiteral("classicEmoj%1").arg(index));
        cell->setImageForState(LuvoIconManager::getEmotionIcon(index));
        cell->setUserData(arrDefaultEmojs_.at(index));
        cell->addTarget(
            this, [this](Button* sender) { onClassicTapped(static_cast<JyButton*>(sender)->userData().toString()); });
    }
    // Takes the 21st cell, column 6 of row 2. The 20 emoticons end at column 5 of that row, and on
    // a short last page the key keeps this place.
    auto* remove = new Button(QRectF(13 + kCell * 6, 12 + kCell * 2, kCell, kCell), view);
    remove->setObjectName(QStringLiteral("emojDelete"));
    remove->setImageForState(Image::imageNamed(QStringLiteral("emoj_delete")));
    remove->addTarget(this, [this](Button*) { onDeleteTapped(); });
    return view;
}

LuvoEmojView* LuvoEmojPanel::makePackPage(const LuvoEmojPackPtr& pack, int page)
{
    if (!pack)
        return nullptr;
    auto* detail = new LuvoEmojDetailView(QRectF(0, 0, pageWidth(), LuvoEmojDetailView::kHeight), scrollViewEmojs_);
    detail->delegate = this;
    if (detail->layoutEmojDetailViewAndPage(pack, page))
        return detail;
    // A page the detail view cannot lay out is discarded, and the caller gets null.
    detail->deleteLater();
    return nullptr;
}

LuvoEmojView* LuvoEmojPanel::makeInfoPage(const LuvoEmojPackPtr& pack)
{
    auto* info =
        new LuvoEmojInfoView(QRectF(0, 0, pageWidth(), kPageAreaHeight - kPageControlHeight), scrollViewEmojs_);
    info->delegate = this;
    info->layoutWithEmojObj(pack);
    return info;
}

LuvoEmojView* LuvoEmojPanel::makeFirstPageOf(const LuvoEmojPackPtr& pack, bool ownedOnly)
{
    // Without `ownedOnly` being downloaded is enough; with it the pack must also have isOrder set.
    // A downloaded pack without isOrder therefore opens on its emoticons from its tag, but on its
    // information page when swiped to from the pack before it.
    const bool pages = pack->fileStatus == LuvoEmojPackObject::kDownloaded && (pack->isOrder || !ownedOnly);
    return pages ? makePackPage(pack, 1) : makeInfoPage(pack);
}

LuvoEmojView* LuvoEmojPanel::leftNeighbour(const LuvoEmojView* view)
{
    const LuvoEmojPackPtr pack = view->emojPackObj;
    const int page = view->currentPageNumber;
    if (!pack)
        return page > 1 ? makeClassicPage(page - 1) : nullptr;
    if (page >= 2)
        return makePackPage(pack, page - 1);
    // From a pack's first page the way left leads to the previous pack. Position 0, the first
    // pack, and -1, a pack no longer in the list, both lead to the last classic page.
    const qsizetype at = arrEmojList_.indexOf(pack);
    if (at <= 0)
        return makeClassicPage(classicPageCount());
    const LuvoEmojPackPtr before = arrEmojList_.at(at - 1);
    // Coming from the right, a downloaded and owned pack is entered at its last page; any other
    // shows its single information page.
    const bool pages = before->fileStatus == LuvoEmojPackObject::kDownloaded && before->isOrder;
    return pages ? makePackPage(before, before->pageNumber) : makeInfoPage(before);
}

LuvoEmojView* LuvoEmojPanel::rightNeighbour(const LuvoEmojView* view)
{
    const LuvoEmojPackPtr pack = view->emojPackObj;
    const int page = view->currentPageNumber;
    if (!pack) {
        if (page < classicPageCount())
            return makeClassicPage(page + 1);
        return arrEmojList_.isEmpty() ? nullptr : makeFirstPageOf(arrEmojList_.first(), false);
    }
    // An information page counts as one page even when the pack has more, hence the check of the
    // view's type: from there the next page belongs to the next pack.
    if (page < pack->pageNumber && pack->isOrder && qobject_cast<const LuvoEmojDetailView*>(view))
        return makePackPage(pack, page + 1);
    const qsizetype at = arrEmojList_.indexOf(pack);
    if (at < 0 || at + 1 >= arrEmojList_.size())
        return nullptr;
    return makeFirstPageOf(arrEmojList_.at(at + 1), true);
}

// Replaces the waiting neighbour, so a swipe that turns round does not leave the page of the other
// side behind. A null neighbour marks an end of the strip; nextView_ then stays null and no page
// change can follow.
void LuvoEmojPanel::placeNeighbour(LuvoEmojView* neighbour, qreal x, int direction)
{
    if (nextView_)
        removeFromSuperview(nextView_);
    nextView_ = neighbour;
    if (neighbour) {
        setViewFrame(neighbour, QRectF(x, 0, pageWidth(), viewBounds(neighbour).height()));
        neighbour->show();
    }
    scrollDirection_ = direction;
}

void LuvoEmojPanel::scrollViewDidScroll(ScrollView* scrollView)
{
    if (scrollView != scrollViewEmojs_ || !currentView_)
        return;
    const qreal width = pageWidth();
    // Distance from the current page's resting place. At width 320 and rest 640, offset 700 gives
    // 60 and places the right neighbour at 960; offset 960 gives 320, which makes that neighbour
    // current and 960 the new rest.
    const qreal d = scrollView->contentOffset().x() - xPosOffsetEmojView_;
    if (d > 0 && d < width) {
        if (!(scrollDirection_ == ScrollRight && nextView_))
            placeNeighbour(rightNeighbour(currentView_), xPosOffsetEmojView_ + width, ScrollRight);
    } else if (d < 0 && d > -width) {
        if (!(scrollDirection_ == ScrollLeft && nextView_))
            placeNeighbour(leftNeighbour(currentView_), xPosOffsetEmojView_ - width, ScrollLeft);
    } else {
        scrollDirection_ = ScrollNone;
    }
    // Holds from one full width up to just below two, in either direction. Anything less is still
    // a swipe in progress and may yet spring back.
    if (int(std::abs(d) / width) != 1 || !nextView_)
        return;
    LuvoEmojView* next = nextView_;
    const LuvoEmojPackPtr n = next->emojPackObj;
    const LuvoEmojPackPtr p = currentView_->emojPackObj;
    // Three cases: entering another pack moves the tag selection and resets the dots, staying
    // within a pack moves just the dots, and a classic page selects the classic tag. The dots
    // count from 0, page numbers from 1.
    if (n && n != p) {
        selectEmojObj(n, true);
        if (n->fileStatus == LuvoEmojPackObject::kDownloaded)
            showPageControl(n->pageNumber, next->currentPageNumber - 1);
        else
            setViewHidden(pageControl_, true);
    } else if (n) {
        showPageControl(n->pageNumber, next->currentPageNumber - 1);
    } else {
        selectEmojObj(nullptr, true);
        showPageControl(classicPageCount(), next->currentPageNumber - 1);
    }
    // The neighbour's own frame becomes the new resting place, so the next scroll event measures
    // from there. The old page goes only after its pack has been compared above.
    xPosOffsetEmojView_ = viewFrame(next).x();
    removeFromSuperview(currentView_);
    currentView_ = next;
    nextView_ = nullptr;
    scrollDirection_ = ScrollNone;
}

// ---- Classic emoticons -------------------------------------------------------------------------------

void LuvoEmojPanel::onClassicTapped(const QString& code)
{
    if (LuvoEmojPanelDelegate* delegate = host())
        delegate->emojPanelDidClickDefaultEmoj(this, code);
    // Entered codes form a stack that the delete key takes back from the end. Pack emoticons are
    // not recorded here.
    arrEnteredDefaultEmojs_.append(code);
}

void LuvoEmojPanel::onDeleteTapped()
{
    // Copied before the host is called, since the host may empty the list through
    // clearAllDefaultEmojs() in that call. The list is tested again below for the same reason.
    const QString last = arrEnteredDefaultEmojs_.isEmpty() ? QString() : arrEnteredDefaultEmojs_.last();
    if (LuvoEmojPanelDelegate* delegate = host())
        delegate->emojPanelDidClickDeleteDefaultEmoj(this, last);
    if (!arrEnteredDefaultEmojs_.isEmpty())
        arrEnteredDefaultEmojs_.removeLast();
}

void LuvoEmojPanel::emojDetailViewDidClickEmoj(LuvoEmojDetailView*, const LuvoEmojObjectPtr& emoj)
{
    if (LuvoEmojPanelDelegate* delegate = host())
        delegate->emojPanelDidClickEmoj(this, emoj);
}

// ---- Buying and downloading ----------------------------------------------------------------------------

LuvoNoticeView* LuvoEmojPanel::notice(const QString& name, bool backgroundCancels)
{
    LuvoNoticeView* notice = LuvoNoticeView::loadFromNib();
    notice->setObjectName(name);
    notice->setClickBackgroundToCancel(backgroundCancels);
    return notice;
}

// Expects a string table key, not finished text. The toast goes onto the parent view if there is
// one, otherwise onto the panel itself.
void LuvoEmojPanel::toastForKey(const QString& key)
{
    (new ToastView(parentWidget() ? parentWidget() : this, localizedString(key)))->show();
}

void LuvoEmojPanel::buy(const LuvoEmojPackPtr& pack)
{
    // The notices pass on the pack of whichever page is current when the button is pressed, and
    // that is null on a classic page.
    if (!pack)
        return;
    LuvoEmojManager* manager = LuvoEmojManager::sharedInstance();
    // The manager is shared, so this panel registers itself right before each purchase to receive
    // the answer; download() does the same for the download callbacks.
    manager->setDelegate(this);
    manager->buyEmojPack(pack);
}

void LuvoEmojPanel::download(const LuvoEmojPackPtr& pack)
{
    LuvoEmojManager* manager = LuvoEmojManager::sharedInstance();
    manager->setDownloadDelegate(this);
    manager->downloadEmojPack(pack);
}

void LuvoEmojPanel::didClickBtnBuyInEmojInfoView(LuvoEmojInfoView* view)
{
    // Ignores a tap on a neighbour that is only partly scrolled in.
    if (view != currentView_)
        return;
    const LuvoEmojPackPtr pack = view->emojPackObj;
    if (!pack)
        return;
    // A pack already owned, or one with a negative price, skips the purchase and downloads
    // directly. Price 0 still goes through a purchase but without a confirmation; only a positive
    // price asks first.
    if (pack->isOrder || pack->price < 0) {
        download(pack);
        return;
    }
    if (pack->price == 0) {
        buy(pack);
        return;
    }
    LuvoNoticeView* confirm = notice(QStringLiteral("emojBuyNotice"), true);
    // The notice can outlast the panel, so its handler checks this guarded pointer before acting.
    // Tag 1 is the confirming button; any other button just closes the notice.
    QPointer<LuvoEmojPanel> self(this);
    confirm->setButtonClick([self, confirm](int tag) {
        confirm->dismissNoticeView();
        if (self && tag == 1 && self->currentView_)
            self->buy(self->currentView_->emojPackObj);
    });
    confirm->showPlainTextNoticeViewWithTitle(
        text("Purchase_Emoj"), luvo_tools_detail::localizedFormat("Purchase_Emoj_Notice", {pack->name, pack->price}),
        text("Cancel"), text("Buy"), 0, nullptr);
}

void LuvoEmojPanel::emojManagerDidPurchaseEmojPack(LuvoEmojManager*, const LuvoEmojPackPtr& pack)
{
    // A completed purchase goes straight on to the download without another tap; the host is told
    // afterwards.
    download(pack);
    if (LuvoEmojPanelDelegate* delegate = host())
        delegate->emojPanelDidPurchaseEmojPack(this, pack);
}

// Sorts failures by code: too little balance offers a recharge through the host, an earlier
// purchase and unknown errors give a toast, and a changed price asks the user again.
void LuvoEmojPanel::emojManagerFailedPurchaseEmojPackWithError(LuvoEmojManager*, const LuvoEmojPackPtr& pack,
                                                               const LuvoEmojError& error)
{
    QPointer<LuvoEmojPanel> self(this);
    if (error.code == 10013004) {
        LuvoNoticeView* recharge = notice(QStringLiteral("emojRechargeNotice"), false);
        recharge->setButtonClick([self, recharge](int tag) {
            recharge->dismissNoticeView();
            if (self && tag == 1)
                if (LuvoEmojPanelDelegate* delegate = self->host())
                    delegate->emojPanelNeedRecharge(self);
        });
        recharge->showPlainTextNoticeViewWithTitle(text("Purchase_Emoj"), text("Insufficient Balance"), text("Cancel"),
                                                   text("充值"), 0, nullptr);
        return;
    }
    if (error.code == 10013006) {
        toastForKey(QStringLiteral("Purchase_Already"));
        return;
    }
    if (error.code != LuvoEmojManager::kPriceChanged) {
        toastForKey(QStringLiteral("Purchase_Emoj_Failed"));
        return;
    }
    const int oldPrice = error.userInfo.value(QStringLiteral("Luvo_EmojMg_OldPrice")).toInt();
    QString content;
    QString confirmTitle;
    // pack->price already holds the new price here. Zero is tested first, so a drop from 10 to 0
    // is announced as free with a download button, not as a reduction; 10 to 15 is announced as a
    // rise.
    if (pack->price == 0) {
        content = luvo_tools_detail::localizedFormat("Purchase_Emoj_Price_Free", {pack->name});
        confirmTitle = text("Download");
    } else if (pack->price != oldPrice) {
        content = luvo_tools_detail::localizedFormat(pack->price > oldPrice ? "Purchase_Emoj_Price_Rise"
                                                                            : "Purchase_Emoj_Price_Down",
                                                     {pack->name, pack->price});
        confirmTitle = text("Buy");
    }
    // The information page on show still carries the old price, so its button is laid out again
    // before the notice appears.
    auto* info = qobject_cast<LuvoEmojInfoView*>(currentView_.data());
    if (info && info->emojPackObj == pack)
        info->layoutBtnBuy(pack);
    LuvoNoticeView* changed = notice(QStringLiteral("emojPriceNotice"), false);
    changed->setButtonClick([self, changed](int tag) {
        changed->dismissNoticeView();
        if (self && tag == 1 && self->currentView_)
            self->buy(self->currentView_->emojPackObj);
    });
    changed->showPlainTextNoticeViewWithTitle(text("Purchase_Emoj"), content, text("Cancel"), confirmTitle, 0, nullptr);
}

void LuvoEmojPanel::emojManagerDownloadProgressForEmojObj(LuvoEmojManager*, float progress, const LuvoEmojPackPtr& pack)
{
    // The cast gives null for an emoticon page or no page, so progress is shown only while this
    // pack's information page is the current one.
    auto* info = qobject_cast<LuvoEmojInfoView*>(currentView_.data());
    if (info && info->emojPackObj == pack)
        info->setProgress(progress);
}

void LuvoEmojPanel::emojManagerFailedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr& pack)
{
    auto* info = qobject_cast<LuvoEmojInfoView*>(currentView_.data());
    if (info && info->emojPackObj == pack)
        info->failedToDownloadEmoj();
}

void LuvoEmojPanel::emojManagerFinishedDownloadEmojObj(LuvoEmojManager* manager, const LuvoEmojPackPtr& pack)
{
    // A finished download can change the list and its page indexes, so the list is fetched again
    // before any position is computed. The neighbour was placed by the old layout and is dropped;
    // the next swipe builds a new one.
    arrEmojList_ = manager->arrEmojObjs();
    if (nextView_)
        removeFromSuperview(nextView_);
    nextView_ = nullptr;
    scrollDirection_ = ScrollNone;
    if (currentView_ && currentView_->emojPackObj == pack) {
        LuvoEmojView* first = makePackPage(pack, 1);
        setViewFrame(first, QRectF(pageWidth() * classicPageCount(), 0, pageWidth(), viewBounds(first).height()));
        first->show();
        removeFromSuperview(currentView_);
        currentView_ = first;
        showPageControl(pack->pageNumber, 0);
    } else if (currentView_) {
        // Another page is on show and stays, but moves to its slot in the new layout.
        setViewFrame(currentView_, QRectF(slotOf(currentView_), 0, pageWidth(), viewBounds(currentView_).height()));
    }
    setContentWidth();
    if (currentView_) {
        xPosOffsetEmojView_ = viewFrame(currentView_).x();
        scrollViewEmojs_->setContentOffset(QPointF(xPosOffsetEmojView_, 0), false);
        // Reads back the offset the scroll view really took, so later distances are measured from
        // the actual position even if it adjusted the request.
        xPosOffsetEmojView_ = scrollViewEmojs_->contentOffset().x();
    }
    // Rebuilds the strip from the new list, so the loop below must look the pack's tag up among
    // the new tags.
    layoutTags();
    for (LuvoEmojTag* tag : tags()) {
        if (tag->getEmojPackObject() == pack)
            tag->resetImage();
    }
}
