// The full-screen gift panel built standalone from gift list replies whose pictures come from the
// devserver, driven by touches on the landscape screen: pages of six, the default selection, the
// count grid, sending, the balance and where it parks and shows.
#include "Luvo/RoomGifts/LuvoGiftSelectPanel.h"
#include "platform/uikit/view.h"
#include "tests/gifts/gifts_fixture.h"
#include "tests/support/reach.h"

namespace {

struct RecordingPanelDelegate : LuvoGiftSelectPanelDelegate {
    QList<QPair<int, int>> sent;
    int recharge = 0;
    int exits = 0;
    void LuvoGiftSelectPanelSendGiftButtonClickedWithGiftIdAndGiftCount(LuvoGiftSelectPanel*, int giftId,
                                                                        int count) override
    {
        sent << qMakePair(giftId, count);
    }
    void LuvoGiftSelectPanelDisPlayRechargeButtonClicked(LuvoGiftSelectPanel*) override { ++recharge; }
    void LuvoGiftSelectPanelDisPlayWillExitFromMainView(LuvoGiftSelectPanel*) override { ++exits; }
};

class GiftSelectPanelTest : public GiftsTest {
protected:
    // A reply of `count` gifts (seed ids first, then made-up ones), pictures on the devserver.
    QVariantMap reply(double version, int count)
    {
        const QString prefix = base() + QStringLiteral("/CDN/output/gift/");
        const QVariantMap urls{{"iphoneIcon_preURL", prefix},      {"iphoneIcon_sufURL", "/icon.png"},
                               {"iphoneSmallIcon_preURL", prefix}, {"iphoneSmallIcon_sufURL", "/small.png"},
                               {"iphoneGif_preURL", prefix},       {"iphoneGif_sufURL", "/anim.gif"},
                               {"iphoneZip_preURL", prefix},       {"iphoneZip_sufURL", "/anim.zip"}};
        const int seedIds[] = {1001, 1002, 2001, 2002};
        QVariantList gifts;
        for (int i = 0; i < count; ++i) {
            const int id = i < 4 ? seedIds[i] : 9000 + i;
            gifts << QVariantMap{
                {"giftId", id}, {"giftName", QStringLiteral("礼物%1").arg(i + 1)}, {"sendPrice", 10 * (i + 1)}};
        }
        return {{"MsgTag", 10010207}, {"giftVersion", version}, {"giftListResourceURL", urls}, {"giftList", gifts}};
    }

    // A panel shown on the window turned to landscape, as the full-screen room shows it: a finger
    // reaches only what lies within the screen's 320 points of height.
    LuvoGiftSelectPanel* panelOnWindow(int gifts)
    {
        window->setLandscape(true);
        auto* panel = LuvoGiftSelectPanel::create();
        panel->updateWithGiftDictionary(reply(1 + gifts, gifts));
        addSubview(window, panel);
        panel->hide();
        panel->animateToShow(true);
        settle(300);
        panel->setDelegate(&delegate);
        return panel;
    }

    // A finger on the view named `name`: it must lie wholly on the screen and take the touch.
    void tapOnScreen(const QString& name)
    {
        QWidget* view = shown(name);
        ASSERT_NE(view, nullptr) << name.toStdString() << " does not show";
        const QRect rect = rectInWindow(view);
        ASSERT_TRUE(window->rect().contains(rect))
            << name.toStdString() << " at y " << rect.top() << " to " << rect.bottom()
            << " leaves the screen of height " << window->height();
        tap(name);
    }

    RecordingPanelDelegate delegate;
};

TEST_F(GiftSelectPanelTest, PagesOfSix)
{
    struct Row {
        int gifts;
        int pages;
        QRectF last; // the last gift's cell
    };
    const Row rows[] = {
        {7, 2, {325, 22, 60, 90}},
        {6, 1, {195, 120, 60, 90}},
        {3, 1, {195, 22, 60, 90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gifts);
        LuvoGiftSelectPanel* panel = panelOnWindow(row.gifts);
        const QList<LuvoGiftSelectPanelCell*> cells = panel->cells();
        ASSERT_EQ(cells.size(), row.gifts);
        EXPECT_EQ(panel->giftContainerScrollView()->contentSize(), QSizeF(290.0 * row.pages, 210));
        EXPECT_EQ(viewFrame(cells.first()), QRectF(35, 22, 60, 90));
        EXPECT_EQ(viewFrame(cells.last()), row.last);
        // The first gift is selected from the start.
        EXPECT_EQ(panel->currentCell(), cells.first());
        EXPECT_FALSE(isViewHidden(cells.first()->backgroundView()));
        delete panel;
    }
    // No list: no cells, and sending does nothing.
    auto* empty = LuvoGiftSelectPanel::create();
    empty->setDelegate(&delegate);
    empty->updateWithGiftDictionary({{"MsgTag", 10010207}, {"giftVersion", 0}});
    EXPECT_TRUE(empty->cells().isEmpty());
    empty->onClickSendButtonAction();
    EXPECT_TRUE(delegate.sent.isEmpty());
    delete empty;
}

TEST_F(GiftSelectPanelTest, ChoosesGiftAndCountThenSends)
{
    LuvoGiftSelectPanel* panel = panelOnWindow(7);
    panel->updateMoneyWithMoneyNumber(1234567);
    EXPECT_EQ(panel->moneyLabel()->text(), QStringLiteral("秀币: 1,234,567"));
    EXPECT_EQ(panel->sendGiftCount()->titleForState(), "1");
    EXPECT_EQ(panel->currentCountSelectCell()->titleForState(), "1");

    tapOnScreen(QStringLiteral("giftCell1002"));
    auto* second = panel->cells().at(1);
    EXPECT_EQ(panel->currentCell(), second);
    EXPECT_TRUE(isViewHidden(panel->cells().first()->backgroundView()));
    tapOnScreen(QStringLiteral("giftCell1002")); // the selected one again: nothing changes
    EXPECT_EQ(panel->currentCell(), second);
    EXPECT_FALSE(isViewHidden(second->backgroundView()));

    tapOnScreen(QStringLiteral("sendGiftCount"));
    EXPECT_FALSE(isViewHidden(panel->countSelectPanel()));
    waitFor([&] { return panel->cells().first()->giftImageView()->image() != nullptr; });
    settle(300);
    screenshot(QStringLiteral("gifts"), QStringLiteral("select_panel_counts"));
    tapOnScreen(QStringLiteral("countCell520"));
    EXPECT_TRUE(isViewHidden(panel->countSelectPanel()));
    EXPECT_EQ(panel->sendGiftCount()->titleForState(), "520");
    EXPECT_EQ(viewTag(panel->currentCountSelectCell()), 520);

    tapOnScreen(QStringLiteral("sendGiftButton"));
    ASSERT_EQ(delegate.sent.size(), 1);
    EXPECT_EQ(delegate.sent.first(), qMakePair(1002, 520));
    tapOnScreen(QStringLiteral("rechargeButton"));
    tapOnScreen(QStringLiteral("panelExitButton"));
    EXPECT_EQ(delegate.recharge, 1);
    EXPECT_EQ(delegate.exits, 1);

    // Paged to the second page, the seventh gift.
    panel->giftContainerScrollView()->setContentOffset({290, 0});
    settle(300);
    screenshot(QStringLiteral("gifts"), QStringLiteral("select_panel_page2"));
    tapOnScreen(QStringLiteral("giftCell9006"));
    tapOnScreen(QStringLiteral("sendGiftButton"));
    EXPECT_EQ(delegate.sent.last(), qMakePair(9006, 520));
}

TEST_F(GiftSelectPanelTest, ParksOffTheRightEdgeAndSlidesIn)
{
    LuvoGiftSelectPanel* panel = panelOnWindow(3);
    // The portrait 320 x 568 screen taken in landscape: W is 568.
    EXPECT_EQ(LuvoGiftSelectPanel::getNormalScreen(), QRectF(0, 0, 568, 320));
    panel->hide();
    EXPECT_EQ(viewFrame(panel), QRectF(568, 0, 290, 568));
    EXPECT_TRUE(isViewHidden(panel));
    for (bool recharge : {false, true}) {
        panel->animateToShow(recharge);
        settle(300);
        EXPECT_EQ(viewFrame(panel), QRectF(278, 0, 290, 568));
        EXPECT_FALSE(isViewHidden(panel));
        EXPECT_EQ(isViewHidden(panel->rechargeButton()), !recharge);
        panel->giftSendCountClicked();
        panel->animateToHide();
        settle(300);
        EXPECT_EQ(viewFrame(panel), QRectF(568, 0, 290, 568));
        EXPECT_TRUE(isViewHidden(panel));
        EXPECT_TRUE(isViewHidden(panel->countSelectPanel()));
    }
}

} // namespace
