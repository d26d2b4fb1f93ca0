/*
 * Drives a pull-to-refresh header by simulated touch and checks its states, arrow, date line and
 * the insets it gives the list. An owner stands between the two: the list tells it about scrolling
 * and releases, it passes these on to the header, and the header calls back to start a refresh or
 * to ask whether one is running. The fixture rests the list at offset -10 with the header just
 * above the content. Results that arrive late are read after draining the main queue or advancing
 * time.
 */
#include "Luvo/Common/PullRefreshTableHeaderView.h"

#include "platform/string_table.h"
#include "platform/uikit/touch.h"
#include "tests/widgets/widgets_fixture.h"

#include <QSet>

namespace {

// A list's owner as the screens write it: the list's scroll delegate, forwarding to the header,
// and the header's delegate.
class ListOwner : public QObject, public ScrollViewDelegate, public PullRefreshTableHeaderDelegate {
public:
    void scrollViewDidScroll(ScrollView* list) override
    {
        header->refreshScrollViewDidScroll(list);
        // Read after the header has handled the scroll. A release replaces Pulling by Loading, so
        // the end state alone could not show that Pulling was passed through.
        statesSeen.insert(header->state());
    }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView* list, bool) override
    {
        header->refreshScrollViewDidEndDragging(list);
    }
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView*) override
    {
        ++refreshes;
        loading = true;
    }
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView*) override { return loading; }

    PullRefreshTableHeaderView* header = nullptr;
    QSet<int> statesSeen;
    int refreshes = 0;
    bool loading = false;
};

class DatedOwner : public ListOwner {
public:
    QDateTime refreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView*) override { return updated; }
    QDateTime updated;
};

class PullRefreshTest : public WidgetsTest {
protected:
    void build(ListOwner& owner)
    {
        list = new ScrollView(Screen::bounds());
        list->setContentSize({320, 1000});
        // The header gets the same 10 and 49 below, since it rewrites the list's insets while
        // loading and has to restore these.
        list->setContentInset({10, 0, 49, 0});
        addSubview(root, list);
        header = new PullRefreshTableHeaderView(QRectF(0, -60, 320, 60));
        addSubview(list, header);
        header->setTopContentInset(10);
        header->setBottomContentInset(49);
        header->setDelegate(&owner);
        // Set before the list gets its delegate, because the scroll callback dereferences this
        // pointer and the offset set below already moves the list.
        owner.header = header;
        list->setDelegate(&owner);
        list->setContentOffset({0, -10});
        for (int row = 0; row < 12; ++row) {
            auto* label = new Label(QRectF(15, row * 44, 290, 44));
            label->setText(QString("Room %1").arg(row + 1));
            addSubview(list, label);
        }
    }
    // Two moves: the first starts the drag, the second pulls by half of the length past the top
    // (beyond its edge the list follows by half), so the list, resting at -10, stops at
    // -10 - length / 4.
    void pull(qreal length)
    {
        Touch::drag(window, {160, 100}, {160, 100 + length}, 2);
        drainMainQueue();
    }

    ScrollView* list = nullptr;
    PullRefreshTableHeaderView* header = nullptr;
};

TEST_F(PullRefreshTest, TheArrowTurnsBeyondThresholdAndTheReleaseRefreshesAtIt)
{
    struct Case {
        qreal pulled; // the list's offset when let go is minus this
        bool arrowTurned;
        bool refreshes;
    };
    // A release refreshes from 65 on, while the arrow needs more than 65. For 66 the drag is 4 *
    // (66 - 10) = 224 points and the list stops at -10 - 56 = -66.
    const Case cases[] = {{64, false, false}, {65, false, true}, {66, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulled);
        ListOwner owner;
        build(owner);
        pull(4 * (c.pulled - 10));
        EXPECT_EQ(owner.statesSeen.contains(PullRefreshPulling), c.arrowTurned);
        EXPECT_EQ(owner.refreshes, c.refreshes ? 1 : 0);
        EXPECT_EQ(header->state(), c.refreshes ? PullRefreshLoading : PullRefreshNormal);
        EXPECT_EQ(header->arrowAngle(), c.arrowTurned ? M_PI : 0) << "hidden as it was while loading";
        EXPECT_EQ(isViewHidden(header->arrowImage()), c.refreshes);
        EXPECT_EQ(header->activityView()->isAnimating(), c.refreshes);
        advance(400);
        EXPECT_EQ(list->contentOffset().y(), c.refreshes ? -60 : -10) << "held open while loading";
        removeFromSuperview(list);
    }
}

TEST_F(PullRefreshTest, InsetsFollowTheListWhileLoadingAndAreRestoredAfter)
{
    ListOwner owner;
    build(owner);
    pull(4 * 70);
    ASSERT_EQ(owner.refreshes, 1);
    // The release leaves a bottom inset of 0; the scrolls below bring 49 back.
    EXPECT_EQ(list->contentInset(), (EdgeInsets{60, 0, 0, 0}));

    struct Case {
        qreal offset;
        qreal top;
    };
    // While loading, the top inset is the distance pulled, kept between 0 and 60: offset -100
    // gives 60, -30 gives 30 and 20 gives 0.
    for (const Case& c : {Case{-100, 60}, Case{-30, 30}, Case{20, 0}}) {
        list->setContentOffset({0, c.offset});
        EXPECT_EQ(list->contentInset(), (EdgeInsets{c.top, 0, 49, 0})) << c.offset;
    }

    // Pulls and releases while the owner loads start nothing.
    list->setContentOffset({0, 0});
    pull(4 * 100);
    header->forceToRefresh(list);
    EXPECT_EQ(owner.refreshes, 1);

    // Cleared before the forced refresh further down, which is refused while the owner says it is
    // loading.
    owner.loading = false;
    header->refreshScrollViewDataSourceDidFinishedLoadingAsync(list);
    EXPECT_EQ(header->state(), PullRefreshLoading) << "handed to the main queue";
    drainMainQueue();
    EXPECT_EQ(header->state(), PullRefreshNormal);
    EXPECT_EQ(list->contentInset(), (EdgeInsets{10, 0, 49, 0}));
    EXPECT_EQ(header->statusLabel()->text(), localizedString("Down to refresh ..."));

    header->forceToRefresh(list);
    EXPECT_EQ(owner.refreshes, 2);
    EXPECT_EQ(header->state(), PullRefreshLoading);
    EXPECT_EQ(list->contentInset(), (EdgeInsets{60, 0, 49, 0}));
    EXPECT_EQ(header->statusLabel()->text(), localizedString("Refreshing ..."));
    list->setContentOffset({0, -60});
    saveScreenshot("pull_refresh_loading");
}

TEST_F(PullRefreshTest, LastUpdatedLineUsesTwelveHourClockAndIsStored)
{
    struct Case {
        QTime time;
        QString stamp;
    };
    // Hours run on a twelve-hour clock without a morning or evening mark: 21:05:07 becomes
    // 09:05:07 and half past midnight becomes 12:30:00.
    const Case cases[] = {
        {QTime(21, 5, 7), "2026-12-12 09:05:07"},
        {QTime(0, 30, 0), "2026-12-12 12:30:00"},
        {QTime(12, 0, 59), "2026-12-12 12:00:59"},
    };
    for (const Case& c : cases) {
        DatedOwner owner;
        owner.updated = QDateTime(QDate(2026, 12, 12), c.time);
        build(owner);
        header->refreshLastUpdatedDate();
        const QString text = localizedString("Update: %@").replace("%@", c.stamp);
        EXPECT_EQ(header->lastUpdatedLabel()->text(), text);
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(PullRefreshTableHeaderView::kLastRefreshKey), text);
        removeFromSuperview(list);
    }

    // The dated cases left their text under this key. It has to go, or the check below could not
    // tell that an undated owner stores nothing.
    UserDefaults::standardUserDefaults().removeObjectForKey(PullRefreshTableHeaderView::kLastRefreshKey);
    ListOwner undated;
    build(undated);
    header->refreshLastUpdatedDate();
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "");
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().objectForKey(PullRefreshTableHeaderView::kLastRefreshKey).isValid());

    // Pulled far enough, the header shows its turned arrow above the list.
    list->setContentOffset({0, -70});
    header->setState(PullRefreshPulling);
    advance(200);
    EXPECT_EQ(header->arrowAngle(), M_PI);
    EXPECT_EQ(header->statusLabel()->text(), localizedString("Loosen to refresh ..."));
    saveScreenshot("pull_refresh_pulling");
}

} // namespace
