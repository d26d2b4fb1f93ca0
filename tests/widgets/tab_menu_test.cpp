/*
 * Checks the tab row, the paged view and the page dots, through direct calls and simulated
 * touches. The row and the pages report to a log that keeps indexes in order of arrival, so
 * missing, repeated or extra callbacks show up. Selecting a tab by code is silent, while moving
 * the pages by code reports the target once. Scrolling is animated, so tests advance time by 400
 * before reading a final offset, or by less to catch the row on its way.
 */
#include "Luvo/Common/CustomPageControl.h"
#include "Luvo/Common/MenuHorizontal.h"
#include "Luvo/Common/ScrollPageView.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "tests/widgets/widgets_fixture.h"

namespace {

class TabLog : public QObject, public MenuHorizontalDelegate, public ScrollPageViewDelegate {
public:
    void didMenuHorizontalClickedButtonAtIndex(int index) override { tabs.push_back(index); }
    void didScrollPageViewChangedPage(int page) override { pages.push_back(page); }
    std::vector<int> tabs;
    std::vector<int> pages;
};

QList<QVariantMap> items(const QStringList& titles)
{
    QList<QVariantMap> list;
    // Ids count from 100 within one call, so the second title gets 101 and a new call starts at
    // 100 again.
    for (const QString& title : titles)
        list.append({{"TitleName", title}, {"TitleId", int(list.size()) + 100}, {"cdnState", 1}});
    return list;
}

QList<qreal> tabWidths(const MenuHorizontal& menu)
{
    QList<qreal> widths;
    for (Button* tab : menu.mButtonArray())
        widths.append(viewFrame(tab).width());
    return widths;
}

using TabMenuTest = WidgetsTest;

TEST_F(TabMenuTest, TabsShareTheScreenUpToFourAndGrowForLongTexts)
{
    const QString longTitle = "A rather long tab title";
    // The width expected for a title too long for its tab: the text at size 14 plus 10, cut to a
    // whole number.
    const int longWidth = int(textWidth(longTitle, systemFontOfSize(14)) + 10);
    struct Case {
        QStringList titles;
        int titleWidth;
        QList<qreal> widths;
    };
    // Three titles share the screen, 320 / 3 cut to 106, and the given width of 60 is not used.
    // With five or six titles the given 50 holds. In both cases a long title widens its own tab
    // and leaves its neighbours alone.
    const Case cases[] = {
        {{"热门", "新秀", "附近"}, 60, {106, 106, 106}},
        {{"热门", longTitle, "附近"}, 60, {106, qreal(longWidth), 106}},
        {{"A", "B", "C", "D", "E", "F"}, 50, {50, 50, 50, 50, 50, 50}},
        {{"A", "B", longTitle, "D", "E"}, 50, {50, 50, qreal(longWidth), 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.titles.join(",")));
        MenuHorizontal menu(QRectF(0, 0, 320, 40), items(c.titles), c.titleWidth, 40);
        EXPECT_EQ(tabWidths(menu), c.widths);
        qreal right = 0;
        for (int i = 0; i < c.widths.size(); ++i) {
            // totalWidth is the running right edge of a tab, not its width: three tabs of 106 give
            // 106, 212 and 318.
            right += c.widths[i];
            EXPECT_EQ(menu.mItemInfoArray()[i].value("totalWidth").toDouble(), right);
        }
        EXPECT_EQ(menu.mTotalWidth(), right);
        // A row that fits never scrolls.
        menu.changeButtonStateAtIndex(int(c.widths.size()) - 1);
        advance(400);
        if (right <= 320) {
            EXPECT_EQ(menu.mScrollView()->contentOffset().x(), 0);
        }
    }
}

TEST_F(TabMenuTest, TheRowScrollsToShowTheSelectedTab)
{
    // From a right edge of 300 the offset is that edge less 180, as in 400 - 180 = 220. From 720,
    // which is 900 - 180, the row goes to its end at 900 - 320 = 580.
    struct Case {
        qreal tabRight;
        qreal offset;
    };
    // In a row 900 points wide.
    for (const Case& c : {Case{299, 0}, Case{300, 120}, Case{400, 220}, Case{719, 539}, Case{720, 580}, Case{800, 580}})
        EXPECT_EQ(MenuHorizontal::rowOffsetForTab(c.tabRight, 900), c.offset) << c.tabRight;

    // Nine tabs of 100: tab 3 ends at 400.
    MenuHorizontal menu(QRectF(0, 0, 320, 40), items({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), 100, 40);
    menu.changeButtonStateAtIndex(3);
    advance(400);
    EXPECT_EQ(menu.mScrollView()->contentOffset().x(), 220);
    menu.changeButtonStateAtIndex(42); // no such tab: nothing changes
    EXPECT_TRUE(menu.mButtonArray()[3]->isSelected());
}

TEST_F(TabMenuTest, TapsWhileTheBarSlidesAndTheRowScrollsReachTheTabUnderTheFinger)
{
    auto* menu =
        new MenuHorizontal(QRectF(0, 20, 320, 40), items({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), 100, 40);
    addSubview(root, menu);
    TabLog log;
    menu->setDelegate(&log);
    menu->changeButtonStateAtIndex(0);
    advance(400);
    EXPECT_TRUE(log.tabs.empty()) << "selecting by code tells nobody";

    Touch::tap(window, QPointF(150, 40)); // tab 1
    advance(100);                         // the bar is on its way
    Touch::tap(window, QPointF(250, 40)); // tab 2: the row starts scrolling to 120
    advance(150);
    // The asserts below make sure the row is caught in mid-scroll, between 0 and the target of 300
    // - 180 = 120.
    const qreal offset = menu->mScrollView()->contentOffset().x();
    ASSERT_GT(offset, 0);
    ASSERT_LT(offset, 120);
    // The finger at 300 touches the content at 300 + offset: an offset of 60 gives 360 and so tab
    // 3, one of 110 gives tab 4. Time is not advanced before the tap, so the offset read above
    // still holds.
    const int under = int((300 + offset) / 100);
    Touch::tap(window, QPointF(300, 40));
    advance(400);
    EXPECT_EQ(log.tabs, (std::vector<int>{1, 2, under}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(menu->mButtonArray()[i]->isSelected(), i == under) << i;
    EXPECT_EQ(viewCenter(menu->selectView()).x(), viewCenter(menu->mButtonArray()[under]).x());
    EXPECT_EQ(viewFrame(menu->selectView()).size(), QSizeF(40, 3));
}

class CountingPage : public View, public ScrollPageContent {
public:
    void forceToFreshData() override { ++loads; }
    int loads = 0;
};

TEST_F(TabMenuTest, PagesReportUserSwipesAsTheyPassHalfwayAndCodeMovesOnce)
{
    auto* pages = new ScrollPageView(QRectF(0, 60, 320, 400));
    addSubview(root, pages);
    // The factory ignores the frame it is offered, so the page frames checked below come from the
    // ScrollPageView.
    pages->setPageFactory([](const QVariantMap&, const QRectF&) { return new CountingPage; });
    pages->setContentOfTables(items({"a", "b"}));
    // A second call adds pages instead of replacing them, so the third page starts at 2 * 320 =
    // 640.
    pages->setContentOfTables(items({"c"}));
    ASSERT_EQ(pages->contentItems().size(), 3);
    EXPECT_EQ(viewFrame(pages->contentItems()[2]), QRectF(640, 0, 320, 400));
    EXPECT_EQ(viewTag(pages->contentItems()[1]), 101);
    EXPECT_EQ(pages->scrollView()->contentSize(), QSizeF(960, 400));
    TabLog log;
    pages->setDelegate(&log);

    // A swipe that stops short of halfway reports nothing; one past it reports page 1, once.
    Touch::drag(window, {300, 200}, {160, 200}, 10);
    advance(400);
    EXPECT_TRUE(log.pages.empty());
    // Half a page is 160 points: the first drag covered 140 and fell back, this one covers 200.
    Touch::drag(window, {300, 200}, {100, 200}, 10);
    advance(400);
    EXPECT_EQ(log.pages, std::vector<int>{1});
    EXPECT_EQ(pages->scrollView()->contentOffset().x(), 320);

    pages->moveScrollowViewAthIndex(0);
    advance(400);
    pages->moveScrollowViewAthIndex(2);
    advance(400);
    EXPECT_EQ(log.pages, (std::vector<int>{1, 0, 2})) << "the pages crossed on the way are not reported";

    // There is no page 3, so this call does nothing. The counts of 1 and 0 below also show that
    // the swipe and the moves above did not reload these two pages.
    pages->freshContentTableAtIndex(3);
    pages->freshContentTableAtIndex(1);
    EXPECT_EQ(static_cast<CountingPage*>(pages->contentItems()[1])->loads, 1);
    EXPECT_EQ(static_cast<CountingPage*>(pages->contentItems()[0])->loads, 0);
}

TEST_F(TabMenuTest, PageControlDotsWearTheirPictures)
{
    auto* menu = new MenuHorizontal(QRectF(0, 20, 320, 40), items({"热门", "新秀", "附近", "关注"}), 60, 40);
    addSubview(root, menu);
    menu->changeButtonStateAtIndex(1);
    auto* pages = new ScrollPageView(QRectF(0, 60, 320, 300));
    addSubview(root, pages);
    pages->setPageFactory([](const QVariantMap& item, const QRectF&) {
        auto* label = new Label;
        label->setText(item.value("TitleName").toString() + " rooms");
        label->setTextAlignment(Qt::AlignHCenter);
        return label;
    });
    pages->setContentOfTables(items({"热门", "新秀", "附近", "关注"}));
    pages->moveScrollowViewAthIndex(1);

    auto* control = new CustomPageControl(QRectF(0, 380, 320, 30));
    setViewBackgroundColor(control, QColor(71, 71, 71));
    addSubview(root, control);
    control->setDotSize(8);
    control->setActiveImage("news1_bg");
    control->setInactiveImage("new_tag");
    control->setNumberOfPages(4);
    control->setCurrentPage(1);
    const QImage active = Image::imageNamed("news1_bg")->bitmap();
    const QImage inactive = Image::imageNamed("new_tag")->bitmap();
    // These pointers are used again after the current page changes, so the dot views have to
    // outlive that change.
    const QList<QWidget*> dots = control->dotViews();
    ASSERT_EQ(dots.size(), 4);
    for (int i = 0; i < dots.size(); ++i) {
        const QList<ImageView*> pictures = dots[i]->findChildren<ImageView*>();
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(viewFrame(pictures[0]).size(), QSizeF(8, 8));
        EXPECT_EQ(pictures[0]->image()->bitmap(), i == 1 ? active : inactive) << i;
        EXPECT_FALSE(viewBackgroundColor(dots[i]).alpha() > 0);
    }
    control->setCurrentPage(3); // the same picture views, dressed again
    // Still one picture view: a page change swaps the image in place and does not stack a second
    // view on the dot.
    EXPECT_EQ(dots[3]->findChildren<ImageView*>().size(), 1);
    EXPECT_EQ(dots[3]->findChildren<ImageView*>()[0]->image()->bitmap(), active);
    advance(400);
    saveScreenshot("tab_menu");
}

} // namespace
