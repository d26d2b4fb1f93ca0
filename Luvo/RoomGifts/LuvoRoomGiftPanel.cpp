/*
 * Leads from a list of gift records to a send request. setGiftPanelContent keeps the list and
 * builds the tabs; a tab tap empties the pages, then refills them at once from that list or, for
 * the stock, asks the delegate and waits for setGiftTabContent or showEmptyStoreGift. A gift tap
 * stores the record in selGift_, which the send button reads with the count and the stock flag.
 * Set the room mode before the content, since the stock tab depends on it, and call
 * resetGiftTabContent before refilling, since filling adds to what is there.
 */
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomGifts/GiftResourceManager.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QRectF kCountLabelFrame(8, 0, 60, 32);

const QColor kGiftPageControlTint(200, 200, 200);
constexpr qreal kTargetLabelFontSize = 14;
constexpr qreal kLabelFontSize = 14;
constexpr qreal kAddMoneyBtnTitleFontSize = 14;
const QColor kPickerBorder(210, 210, 210);
constexpr qreal kTabTitleFontSize = 16;
// Centred across a gift button: 17.5 + 45 + 17.5 = 80, the button's width.
constexpr QRectF kLockMarkFrame(17.5, 2, 45, 45);
const QColor kLockMarkBackground(0, 0, 0, 60);
constexpr QRectF kNothingFrame(72, 28, 177, 122);

// The rows are stacked by hand: tabs 0 to 30, pages 30 to 180, dots 182 to 196, controls 200 to
// 232, money 238 to 266, within a panel 272 high. Making one row taller means moving those below
// it.
constexpr qreal kTabTop = 0;
constexpr qreal kContentTop = 30;
constexpr qreal kDotsTop = 182;
constexpr qreal kControlsTop = 200;
constexpr qreal kMoneyTop = 238;
constexpr qreal kMoneyHeight = 28;
// Four buttons across make exactly one page (4 × 80 = 320) and two rows its height (2 × 75 = 150).
// setGiftTabContent finds the end of a row by x being a multiple of the page width, so the width
// must keep dividing 320 evenly.
constexpr qreal kButtonWidth = 80;
constexpr qreal kButtonHeight = 75;

// The id of a special number of at most `digits` characters, worn as a "pretty" number.
bool hasShortPrettyNumber(const MeInfo& user, int digits)
{
    const std::shared_ptr<LuckyIdInfo> id = user.validId();
    // A user without a valid number fails here. The length is that of the decimal text: 12345
    // passes for 5 digits but not for 4.
    return id && id->idType == 1 && QString::number(id->id).size() <= digits;
}

} // namespace

LuvoRoomGiftPanel::LuvoRoomGiftPanel() : View(QRectF(0, 0, kPageWidth, kHeight))
{
    setObjectName(QStringLiteral("giftPanel"));
    setViewBackgroundColor(this, LuvoPalette::kPanelBackground);
    tabScroll_ = new ScrollView(QRectF(0, kTabTop, kPageWidth, kTabHeight));
    tabScroll_->setObjectName(QStringLiteral("tabScroll"));
    addSubview(this, tabScroll_);
    contentScroll_ = new ScrollView(QRectF(0, kContentTop, kPageWidth, kContentHeight));
    contentScroll_->setObjectName(QStringLiteral("contentScroll"));
    contentScroll_->setPagingEnabled(true);
    addSubview(this, contentScroll_);
    giftPageControl_ = new MyPageControl(QRectF(0, kDotsTop, kPageWidth, 14));
    giftPageControl_->setPageIndicatorTintColor(kGiftPageControlTint);
    giftPageControl_->setCurrentPageIndicatorTintColor(LuvoPalette::kAccent);
    addSubview(this, giftPageControl_);
    giftTargetBtn_ = new Button(QRectF(8, kControlsTop, 120, 32));
    giftTargetBtn_->setObjectName(QStringLiteral("giftTargetBtn"));
    giftCountBtn_ = new Button(QRectF(136, kControlsTop, 86, 32));
    giftCountBtn_->setObjectName(QStringLiteral("giftCountBtn"));
    sendGiftBtn_ = new Button(QRectF(232, kControlsTop, 80, 32));
    sendGiftBtn_->setObjectName(QStringLiteral("sendGiftBtn"));
    sendGiftBtn_->setTitleForState(QStringLiteral("赠送"));
    sendGiftBtn_->setTitleColorForState(Qt::white);
    sendGiftBtn_->addTarget(this, [this](Button*) { onSendGiftBtnClicked(); });
    for (Button* button : {giftTargetBtn_.data(), giftCountBtn_.data(), sendGiftBtn_.data()})
        addSubview(this, button);
    // The delegate is looked up at the moment of the tap, so it can be set after construction;
    // without one the tap does nothing.
    giftTargetBtn_->addTarget(this, [this](Button*) {
        if (LuvoRoomGiftPanelDelegate* delegate = delegate_.get())
            delegate->giftPanelTargetTapped();
    });
    giftCountBtn_->addTarget(this, [this](Button*) {
        if (LuvoRoomGiftPanelDelegate* delegate = delegate_.get())
            delegate->giftPanelCountTapped();
    });
    // The texts sit left of the pickers' arrows and let taps through to their buttons.
    targetLabel_ = new Label({8, 0, 120 - 8 - 24, 32});
    targetLabel_->setObjectName(QStringLiteral("targetLabel"));
    targetLabel_->setFont(systemFontOfSize(kTargetLabelFontSize));
    addSubview(giftTargetBtn_, targetLabel_);
    countLabel_ = new Label(kCountLabelFrame);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    addSubview(giftCountBtn_, countLabel_);
    for (Label* label : {targetLabel_.data(), countLabel_.data()})
        setUserInteractionEnabled(label, false);

    auto* moneyCaption = new Label({8, kMoneyTop, 40, kMoneyHeight});
    moneyCaption->setObjectName(QStringLiteral("moneyCaption"));
    moneyCaption->setText(localizedString(QStringLiteral("Money")) + QStringLiteral(":"));
    moneyLabel_ = new Label({48, kMoneyTop, 176, kMoneyHeight});
    moneyLabel_->setObjectName(QStringLiteral("moneyLabel"));
    for (Label* label : {moneyCaption, moneyLabel_.data()}) {
        label->setFont(systemFontOfSize(kLabelFontSize));
        label->setTextColor(LuvoPalette::kPrice);
        addSubview(this, label);
    }
    addMoneyBtn_ = new Button(QRectF(232, kMoneyTop, 80, kMoneyHeight));
    addMoneyBtn_->setObjectName(QStringLiteral("addMoneyBtn"));
    addMoneyBtn_->setTitleForState(localizedString(QStringLiteral("充值")));
    addMoneyBtn_->setTitleFont(systemFontOfSize(kAddMoneyBtnTitleFontSize));
    addMoneyBtn_->setTitleColorForState(LuvoPalette::kPrice);
    addMoneyBtn_->setTitleColorForState(Qt::white, ControlStateHighlighted);
    ViewLayer::of(addMoneyBtn_)->setBorderWidth(1);
    ViewLayer::of(addMoneyBtn_)->setBorderColor(LuvoPalette::kPrice);
    ViewLayer::of(addMoneyBtn_)->setCornerRadius(3);
    addMoneyBtn_->addTarget(this, [this](Button*) {
        if (LuvoRoomGiftPanelDelegate* delegate = delegate_.get())
            delegate->giftPanelAddMoneyTapped();
    });
    addSubview(this, addMoneyBtn_);
    // Comes last because it styles the buttons and writes the count into its label, which must
    // exist by then.
    initGiftPanel();
}

void LuvoRoomGiftPanel::initGiftPanel()
{
    setViewBackgroundColor(sendGiftBtn_, LuvoPalette::kAccent);
    ViewLayer::of(sendGiftBtn_)->setCornerRadius(3);
    ViewLayer::of(sendGiftBtn_)->setMasksToBounds(true);
    for (Button* picker : {giftCountBtn_.data(), giftTargetBtn_.data()}) {
        const QRectF frame = viewFrame(picker);
        picker->setImageForState(Image::imageNamed(QStringLiteral("room_bg_3_1")));
        picker->setImageForState(Image::imageNamed(QStringLiteral("room_bg_3_1_pressed")), ControlStateHighlighted);
        // Squeezes the arrow into an 18 by 10 box, 6 from the right edge. For the target picker,
        // 120 by 32, the insets are 11 above and below and 96 on the left.
        const qreal vertical = (frame.height() - 10) / 2;
        picker->setImageEdgeInsets({vertical, frame.width() - 18 - 6, vertical, 6});
        picker->setBackgroundImageForState(Image::imageNamed(QStringLiteral("room_bg_3")));
        ViewLayer::of(picker)->setBorderWidth(0.6);
        ViewLayer::of(picker)->setBorderColor(kPickerBorder);
        ViewLayer::of(picker)->setCornerRadius(3);
        setViewBackgroundColor(picker, Qt::white);
    }
    // Puts the starting count, 1, into the label, which has had no text until now.
    setGiftCount(giftCount_);
    // Icons flying out of a page are drawn outside it.
    setClipsToBounds(contentScroll_, false);
    contentScroll_->setDelegate(this);
}

// giftCount_ is what the next send passes on; the label just displays it.
void LuvoRoomGiftPanel::setGiftCount(int count)
{
    giftCount_ = count;
    countLabel_->setText(QString::number(giftCount_));
}

void LuvoRoomGiftPanel::setTargetLabel(const QString& nickname)
{
    targetLabel_->setText(nickname);
}

// setGiftPanelContent reads the mode when it builds the tabs, so a later change here does not add
// or remove the stock tab until the next build.
void LuvoRoomGiftPanel::setRoomMode(int roomMode)
{
    roomMode_ = roomMode;
    // The hidden picker marks the move as done. Without this test a second call would add the
    // picker's offset and the extra width to the label again.
    if (roomMode_ <= 0 || isViewHidden(giftTargetBtn_))
        return;
    // The label leaves the hidden picker for the panel, where it stood.
    QRectF label = viewFrame(targetLabel_).translated(viewFrame(giftTargetBtn_).topLeft());
    // The label at (8, 0) in a picker at (8, 200) lands at (16, 200) in the panel, and its width
    // grows from 88 to 118.
    label.setWidth(label.width() + kHDTargetGrowth);
    setViewHidden(giftTargetBtn_, true);
    addSubview(this, targetLabel_);
    // Set after the label has changed parents, because the frame is in the panel's coordinates.
    setViewFrame(targetLabel_, label);
}

void LuvoRoomGiftPanel::setMoneyText(const QString& text)
{
    moneyLabel_->setText(text);
}

// --- Tabs -----------------------------------------------------------------------------------------

QList<Button*> LuvoRoomGiftPanel::tabs() const
{
    QList<Button*> out;
    // The tag test passes over other children of the scroll view. A tab takes part in deselecting
    // and rebuilding only if its tag is above 0.
    for (QWidget* view : subviews(tabScroll_))
        if (auto* tab = qobject_cast<Button*>(view); tab && viewTag(tab) > 0)
            out << tab;
    return out;
}

// The tag is the catalogue id and is how a tap later finds the gifts to show. The pressed and
// selected states share one look, so a tab already appears chosen while the finger is down.
Button* LuvoRoomGiftPanel::makeTab(int tag, const QString& title, qreal x)
{
    auto* tab = new Button(QRectF(x, 0, kTabWidth, kTabHeight));
    tab->setObjectName(QStringLiteral("giftTab%1").arg(tag));
    setViewTag(tab, tag);
    const ImagePtr selected = Image::imageNamed(QStringLiteral("room-bg-3"));
    tab->setBackgroundImageForState(selected, ControlStateHighlighted);
    tab->setBackgroundImageForState(selected, ControlStateSelected);
    tab->setContentEdgeInsets({4, 6, 0, 6});
    tab->setTitleForState(title);
    tab->setTitleFont(systemFontOfSize(kTabTitleFontSize));
    tab->setTitleColorForState(LuvoPalette::kDimText);
    tab->setTitleColorForState(Qt::black, ControlStateHighlighted);
    tab->setTitleColorForState(Qt::black, ControlStateSelected);
    tab->addTarget(this, [this](Button* sender) { onGiftCatalogBtnClicked(sender); });
    addSubview(tabScroll_, tab);
    return tab;
}

void LuvoRoomGiftPanel::setGiftPanelContent(const QList<std::shared_ptr<GiftInfo>>& giftArray)
{
    // These are the panel's strong references to the records. selGift_ is weak, so it does not
    // keep a gift alive once the list and the other holders have let it go.
    giftArray_ = giftArray;
    if (giftArray_.isEmpty())
        return;
    // Tabs are rebuilt from nothing, which also drops the old selected tab; the new first tab is
    // then unselected and its click below runs in full.
    for (Button* tab : tabs())
        delete tab;
    // One entry per distinct id, then sorted: gifts of catalogues 3, 1, 3, 2 give the tabs 1, 2,
    // 3, whatever the order of the list.
    QList<int> catalogIds;
    for (const auto& gift : giftArray_)
        if (!catalogIds.contains(gift->catalogId))
            catalogIds << gift->catalogId;
    std::sort(catalogIds.begin(), catalogIds.end());
    qreal x = 0;
    for (int id : catalogIds) {
        // The title comes from the first gift of the catalogue. The search finds one each time, as
        // the ids were collected from this same list.
        const auto first = std::find_if(giftArray_.begin(), giftArray_.end(),
                                        [id](const std::shared_ptr<GiftInfo>& g) { return g->catalogId == id; });
        Button* tab = makeTab(id, (*first)->catalogName, x);
        // Choosing the lowest catalogue goes through the normal tap path, so it also clears the
        // selected gift and fills the pages.
        if (id == catalogIds.first())
            onGiftCatalogBtnClicked(tab);
        x += viewFrame(tab).width();
    }
    if (roomMode_ == 0) {
        Button* stock = makeTab(kStoreCatalogId, localizedString(QStringLiteral("库存")), x);
        x += viewFrame(stock).width();
    }
    // Five tabs of 64 fill the 320 points exactly and need no scrolling; a sixth makes 384.
    if (x > kPageWidth)
        tabScroll_->setContentSize({x, kTabHeight});
}

void LuvoRoomGiftPanel::onGiftCatalogBtnClicked(Button* tab)
{
    // A tap on the tab already shown keeps its page and its selected gift.
    if (tab->isSelected())
        return;
    const int tag = viewTag(tab);
    LuvoRoomGiftPanelDelegate* delegate = delegate_.get();
    // Checked before anything changes, so a guest who taps the stock tab leaves the current tab
    // and gift as they were.
    if (tag == kStoreCatalogId && delegate && !delegate->giftPanelIsUserLogined()) {
        delegate->giftPanelWantsClose();
        return;
    }
    // A selection belongs to the tab it was made on; keeping it would let the send button send a
    // gift that is no longer on show.
    selGift_.reset();
    // Stopping at the first hit relies on at most one tab being selected, which holds because the
    // new one is selected after this loop.
    for (Button* other : tabs()) {
        if (other->isSelected()) {
            other->setSelected(false);
            break;
        }
    }
    tab->setSelected(true);
    const qreal contentWidth = tabScroll_->contentSize().width();
    if (contentWidth > kPageWidth) {
        const qreal centre = viewFrame(tab).center().x();
        // Centres the tab as far as the ends allow. With eight tabs (512 wide) the fourth has its
        // centre at 224 and scrolls to 64, while the last, at 480, would need 320 and is held at
        // 192. The width test above keeps the upper bound positive, as std::clamp requires.
        const qreal x = std::clamp(std::trunc(centre - kPageWidth / 2), 0.0, contentWidth - kPageWidth);
        tabScroll_->setContentOffset({x, 0}, true);
    }
    resetGiftTabContent();
    if (tag == kStoreCatalogId) {
        giftPageControlIndex_ = 0;
        // Set before the delegate is asked, so that an answer arriving during the call is already
        // laid out as stock. The pages stay empty until that answer.
        storeGiftTabSelected_ = true;
        if (delegate)
            delegate->giftPanelSendGetStoreGiftMsg();
        return;
    }
    storeGiftTabSelected_ = false;
    QList<std::shared_ptr<GiftInfo>> shown;
    for (const auto& gift : giftArray_)
        if (gift->catalogId == tag)
            shown << gift;
    setGiftTabContent(shown);
}

// --- Pages ----------------------------------------------------------------------------------------

void LuvoRoomGiftPanel::resetGiftTabContent()
{
    giftPageControl_->setNumberOfPages(0);
    giftPageControl_->setCurrentPage(0);
    // Removes the empty-stock picture as well as the buttons. File or image requests still running
    // for a deleted button notice it through their guarded pointer. giftPageControlIndex_ is left
    // alone, so a refreshed stock can return to its page.
    for (QWidget* view : subviews(contentScroll_))
        delete view;
}

QList<GiftButton*> LuvoRoomGiftPanel::giftButtons() const
{
    QList<GiftButton*> out;
    for (QWidget* view : subviews(contentScroll_))
        if (auto* button = qobject_cast<GiftButton*>(view))
            out << button;
    return out;
}

// Fills each page row by row, four above and four below, then restores the selection and the page.
// It adds to the existing children and does not clear them.
void LuvoRoomGiftPanel::setGiftTabContent(const QList<std::shared_ptr<GiftInfo>>& gifts)
{
    // Counting from 1 means that an empty list still gives one blank page and one dot.
    int pages = 1;
    qreal x = 0;
    qreal y = 0;
    bool found = false;
    const std::shared_ptr<GiftInfo> selected = selGift_.lock();
    for (const std::shared_ptr<GiftInfo>& gift : gifts) {
        // True when a row has just been filled; the first half keeps the very first button, at x =
        // 0, out. The fifth gift arrives with x = 320, y = 0 and goes to (0, 75); the ninth
        // arrives with x = 320, y = 75 and opens page two at (320, 0). Because the test runs
        // before a button is placed, exactly eight gifts do not open a second page.
        if (x > kPageWidth - 1 && std::fmod(x, kPageWidth) == 0) {
            if (y == 0) {
                x = pages * kPageWidth - kPageWidth;
                y = kButtonHeight;
            } else {
                x = pages * kPageWidth;
                ++pages;
                y = 0;
            }
        }
        auto* button = new GiftButton(QRectF(x, y, kButtonWidth, kButtonHeight));
        button->setObjectName(QStringLiteral("gift%1").arg(gift->giftId));
        button->addTarget(this, [this](Button* sender) { onSingleGiftBtnClicked(static_cast<GiftButton*>(sender)); });
        // The path may arrive after a tab change has deleted the button; the guard is then null
        // and the result is dropped. The lambda's copy of the shared pointer keeps the gift's
        // record alive until then.
        QPointer<GiftButton> guard(button);
        GiftResourceManager::getInstance()->getFilePathAsyncOnComplete(
            gift->iphoneIcon, button, [this, guard, gift](const QString& path) {
                if (!guard)
                    return;
                guard->setInfo(gift);
                // Worked out once, for the user at the moment the path arrives. A change of user
                // shows on the buttons after the pages are filled again.
                guard->setLock(checkGiftBelong(*gift, currentUser().get()));
                WebImage::imageWithContentsOfFileAsync(
                    guard, path,
                    [guard](const ImagePtr& image) {
                        guard->setImageForState(image);
                        guard->update();
                    },
                    WebImage::kMaxIconPixels);
                // In an 80 by 75 button this leaves a 40 by 40 icon, with 32 points below it.
                guard->setImageEdgeInsets({3, 20, 32, 20});
                guard->update();
                if (guard->lock() != 0) {
                    auto* lockMark = new ImageView(kLockMarkFrame);
                    lockMark->setObjectName(QStringLiteral("lockMark"));
                    lockMark->setImage(Image::imageNamed(QStringLiteral("QQliwu-bg")));
                    setViewBackgroundColor(lockMark, kLockMarkBackground);
                    // Taps must pass through the mark to the button, whose handler then reports
                    // why the gift is restricted.
                    setUserInteractionEnabled(lockMark, false);
                    addSubview(guard, lockMark);
                }
            });
        addSubview(contentScroll_, button);
        // Compares the record itself, not its id: a new list carries the selection over only if it
        // holds the same object.
        if (selected && selected == gift) {
            button->setSelected(true);
            found = true;
        }
        x += kButtonWidth;
    }
    // The selected gift is not among the new buttons, so it is forgotten and cannot be sent
    // unseen.
    if (selected && !found)
        selGift_.reset();
    giftPageControl_->setNumberOfPages(pages);
    QRectF dots = viewFrame(giftPageControl_);
    const qreal width = giftPageControl_->sizeForNumberOfPages(pages).width();
    // The control is made just as wide as its dots and centred again, since the number of pages
    // has changed.
    setViewFrame(giftPageControl_, {(kPageWidth - width) / 2, dots.y(), width, dots.height()});
    if (storeGiftTabSelected_) {
        // A refreshed stock may have fewer pages: a user on the third page (index 2) when two
        // remain is moved to index 1.
        if (giftPageControlIndex_ >= pages)
            giftPageControlIndex_ = pages - 1;
        giftPageControl_->setCurrentPage(giftPageControlIndex_);
        contentScroll_->setContentOffset({giftPageControlIndex_ * kPageWidth, 0});
    } else {
        giftPageControl_->setCurrentPage(0);
        contentScroll_->setContentOffset({0, 0});
    }
    contentScroll_->setContentSize({pages * kPageWidth, kContentHeight});
}

// Needs resetGiftTabContent first, or the picture would lie over the old buttons. The content is
// cut to a single page, so there is nothing to scroll to.
void LuvoRoomGiftPanel::showEmptyStoreGift()
{
    auto* nothing = new ImageView(kNothingFrame);
    nothing->setObjectName(QStringLiteral("nothing_at_all"));
    nothing->setImage(Image::imageNamed(QStringLiteral("nothing_at_all")));
    addSubview(contentScroll_, nothing);
    contentScroll_->setContentOffset({0, 0});
    contentScroll_->setContentSize({kPageWidth, kContentHeight});
}

// The cast drops the fraction: an offset of 319 is still page 0 and 320 is page 1, while a pull to
// -50 gives 0. The index stored here is the one setGiftTabContent returns to when the stock is
// refreshed.
void LuvoRoomGiftPanel::scrollViewDidScroll(ScrollView* scrollView)
{
    // The page whose left edge has been passed, so the dots move as soon as a page starts to show.
    giftPageControlIndex_ = int(scrollView->contentOffset().x() / kPageWidth);
    giftPageControl_->setCurrentPage(giftPageControlIndex_);
}

// --- Selection and sending ------------------------------------------------------------------------

int LuvoRoomGiftPanel::checkGiftBelong(const GiftInfo& gift, const MeInfo* user)
{
    // For a guest the gift's own code comes back unchanged, so an unrestricted gift (0) stays open
    // and a restricted one is locked.
    if (!user || user->userId == 0)
        return gift.belong;
    bool allowed = false;
    switch (gift.belong) {
    case 1: allowed = user->isValidQQVip(); break;
    case 2: allowed = user->isVip(); break;
    case 3: allowed = user->isSuperVip(); break;
    // Strictly above: level 10 is refused and level 11 allowed.
    case 4: allowed = user->richLevel > 10; break;
    case 5: allowed = hasShortPrettyNumber(*user, 5); break;
    // Stricter than code 5: a four-digit number satisfies both, a five-digit one just code 5.
    case 6: allowed = hasShortPrettyNumber(*user, 4); break;
    // Covers 0, which means no restriction, and codes not listed here, which stay locked for every
    // user.
    default: return gift.belong;
    }
    return allowed ? 0 : gift.belong;
}

void LuvoRoomGiftPanel::onSingleGiftBtnClicked(GiftButton* button)
{
    // A second tap on the selected gift does not deselect it.
    if (button->isSelected())
        return;
    LuvoRoomGiftPanelDelegate* delegate = delegate_.get();
    // Comes before the lock test, so a guest is sent to the login and not shown a restriction
    // notice.
    if (delegate && !delegate->giftPanelIsUserLogined()) {
        delegate->giftPanelWantsClose();
        return;
    }
    // A locked gift is explained but not selected; the earlier selection stays.
    if (button->lock() >= 1) {
        if (delegate)
            delegate->giftPanelShowExclusiveGift(button->lock());
        return;
    }
    for (GiftButton* other : giftButtons()) {
        if (other->isSelected()) {
            other->setSelected(false);
            break;
        }
    }
    selGift_ = button->info();
    button->setSelected(true);
}

void LuvoRoomGiftPanel::animateSelectedGiftLayer()
{
    const std::shared_ptr<GiftInfo> gift = selGift_.lock();
    if (!gift)
        return;
    const QList<GiftButton*> buttons = giftButtons();
    // The selection has to be on show as well as stored, because the copy takes its picture and
    // starting point from the button.
    const auto it = std::find_if(buttons.begin(), buttons.end(), [](GiftButton* b) { return b->isSelected(); });
    if (it == buttons.end())
        return;
    GiftButton* button = *it;
    const std::shared_ptr<MeInfo> user = currentUser();
    // Compares with the price of one gift, whatever the count: with 50 coins and a price of 100
    // nothing flies, but the send still goes out.
    if (!user || user->money < gift->sendPrice)
        return; // not even one gift's worth: no fly; the server answers the send itself
    // The copy starts over the icon, half as large again, and moves to the video in 0.5 s. The
    // target is in the button's coordinates; the copy lives above the panel so it is not cut.
    const QRectF icon = button->imageRect();
    // Without a parent view a height of 568 stands in, and the copy is then placed in the panel
    // itself.
    const qreal roomHeight = superview(this) ? viewFrame(superview(this)).height() : 568;
    const QRectF buttonFrame = viewFrame(button);
    // Adding the scroll offset cancels the page, so the target is the middle of the visible page
    // for each button. For a button at (400, 0) on page two, in a room 568 high, it is (320 + 160
    // - 400, 360 - 568 - 0) = (80, -208). With the panel fully up this is 118 points below the top
    // of the room, whatever its height.
    flyTarget_ = {contentScroll_->contentOffset().x() + 160 - buttonFrame.x(), 360 - roomHeight - buttonFrame.y()};
    QWidget* host = superview(this) ? superview(this) : static_cast<QWidget*>(this);
    const QSizeF size = icon.size() * 1.5;
    const QPointF from = convertPoint(icon.center(), button, host);
    const QPointF to = convertPoint(flyTarget_, button, host);
    delete flyingGift_;
    flyingGift_ = new ImageView(QRectF(from - QPointF(size.width() / 2, size.height() / 2), size));
    flyingGift_->setObjectName(QStringLiteral("luvo_animateLayer_selectedGift"));
    flyingGift_->setImage(button->imageForState(ControlStateNormal));
    setUserInteractionEnabled(flyingGift_, false);
    addSubview(host, flyingGift_);
    // The animation goes on after this method returns, so both callbacks hold guarded pointers and
    // do nothing if the copy or the panel has gone.
    QPointer<ImageView> fly(flyingGift_);
    ViewAnimation::animateWithDuration(
        kFlyMs,
        [fly, to, size] {
            if (fly)
                setViewFrame(fly, QRectF(to - QPointF(size.width() / 2, size.height() / 2), size));
        },
        [this, guard = QPointer<LuvoRoomGiftPanel>(this)](bool) {
            if (guard)
                animationDidStop();
        });
}

void LuvoRoomGiftPanel::animationDidStop()
{
    delete flyingGift_;
}

// The order matters: login first, then the selection, then the fly, then the send. A guest thus
// gets the login and not the toast. The selection is not cleared, so tapping again sends the same
// gift again.
void LuvoRoomGiftPanel::onSendGiftBtnClicked()
{
    LuvoRoomGiftPanelDelegate* delegate = delegate_.get();
    if (delegate && !delegate->giftPanelIsUserLogined()) {
        delegate->giftPanelWantsClose();
        return;
    }
    // The strong reference keeps the record alive while it is handed to the delegate, even if the
    // lists change during the call.
    const std::shared_ptr<GiftInfo> gift = selGift_.lock();
    if (!gift) {
        if (delegate)
            delegate->giftPanelShowToast(localizedString(QStringLiteral("Please select gifts")));
        return;
    }
    // Starts before the delegate is told, as the delegate may change the pages from which the fly
    // takes its button.
    animateSelectedGiftLayer();
    if (delegate)
        delegate->giftPanelSendGift(gift, giftCount_, storeGiftTabSelected_);
}

void LuvoRoomGiftPanel::showHideGiftPanel(bool show, qreal roomViewHeight)
{
    const QRectF frame = viewFrame(this);
    // In a room 568 high the panel, 272 high, moves to y = 296 when shown and to 568, just below
    // the edge, when hidden. It is moved only, not marked hidden.
    const qreal y = show ? roomViewHeight - frame.height() : roomViewHeight;
    ViewAnimation::animateWithDuration(kSlideMs, [this, frame, y] {
        setViewFrame(this, {frame.x(), y, frame.width(), frame.height()});
    });
}

// Callers take null as a guest: checkGiftBelong then leaves restricted gifts locked, and no copy
// flies.
std::shared_ptr<MeInfo> LuvoRoomGiftPanel::currentUser() const
{
    LuvoRoomGiftPanelDelegate* delegate = delegate_.get();
    return delegate ? delegate->giftPanelCurrentUser() : nullptr;
}
