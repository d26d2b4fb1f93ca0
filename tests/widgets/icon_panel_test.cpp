/*
 * Exercises a panel that lays its buttons out in rows of four and counts badges and tags. One test
 * follows the cells and the content height as buttons are added, hidden, inserted and removed; the
 * other covers marks, lookup by tag, taps and the background that is set late.
 */
#include "Luvo/Common/JyMagicPannel.h"

#include "platform/uikit/touch.h"
#include "tests/widgets/widgets_fixture.h"

namespace {

using IconPanelTest = WidgetsTest;

QList<QPointF> origins(const JyMagicPannel& panel)
{
    QList<QPointF> list;
    // A hidden button is listed as (-1, -1), which no cell can have, so it keeps its place in the
    // list.
    for (JyBadgeBtn* button : panel.btnArray())
        list.append(isViewHidden(button) ? QPointF(-1, -1) : viewFrame(button).topLeft());
    return list;
}

TEST_F(IconPanelTest, VisibleButtonsFillTheGridInPanelOrder)
{
    auto* panel = new JyMagicPannel(QRectF(0, 100, 320, 200));
    addSubview(root, panel);
    EXPECT_EQ(panel->contentSize(), QSizeF(320, 0)) << "an empty panel has no height";
    const QStringList titles{"点歌", "红包", "投票", "分享", "礼物"};
    const QStringList icons{"man", "wommen", "voice_icon_bg", "nothing_at_all", "man"};
    for (int i = 0; i < titles.size(); ++i)
        panel->addButtonWithTitleAndIconAndTargetAndAction(titles[i], icons[i], nullptr, {});
    // Cells are 320 / 4 = 80 wide and 90 high, so the fifth button opens a second row and the
    // content grows to 180. The button with the unknown icon name still takes a cell.
    EXPECT_EQ(origins(*panel), (QList<QPointF>{{0, 0}, {80, 0}, {160, 0}, {240, 0}, {0, 90}}));
    EXPECT_EQ(viewFrame(panel->btnArray()[4]).size(), QSizeF(80, 90));
    EXPECT_EQ(panel->contentSize(), QSizeF(320, 180));
    EXPECT_EQ(panel->getButtonCount(), 5);

    // Hidden buttons take no cell and come back in their place.
    JyBadgeBtn* second = panel->btnArray()[1];
    panel->hideButtonHidden(second, true);
    EXPECT_EQ(origins(*panel), (QList<QPointF>{{0, 0}, {-1, -1}, {80, 0}, {160, 0}, {240, 0}}));
    // Four visible buttons fit one row, so the height falls back to 90, while the count still
    // includes the hidden one.
    EXPECT_EQ(panel->contentSize(), QSizeF(320, 90));
    EXPECT_EQ(panel->getButtonCount(), 5);
    panel->hideButtonHidden(second, false);
    EXPECT_EQ(origins(*panel), (QList<QPointF>{{0, 0}, {80, 0}, {160, 0}, {240, 0}, {0, 90}}));

    // Inserting at the front moves every visible button one cell on; past the end appends.
    JyBadgeBtn* first = panel->insertButtonWithTitleAndIconAndTargetAndActionAtIndex("守护", "wommen", nullptr, {}, 0);
    EXPECT_EQ(panel->btnArray().first(), first);
    // Six buttons now: position 5 is the second cell of the second row.
    EXPECT_EQ(viewFrame(panel->btnArray()[5]).topLeft(), QPointF(80, 90));
    JyBadgeBtn* last = panel->insertButtonWithTitleAndIconAndTargetAndActionAtIndex("更多", "man", nullptr, {}, 99);
    EXPECT_EQ(panel->btnArray().last(), last);
    EXPECT_EQ(viewFrame(last).topLeft(), QPointF(160, 90));

    // Six of the seven remain, and the button that had been second moves up to the first cell.
    panel->removeButton(first);
    EXPECT_EQ(panel->getButtonCount(), 6);
    EXPECT_EQ(viewFrame(panel->btnArray()[0]).topLeft(), QPointF(0, 0));
}

TEST_F(IconPanelTest, BadgesTagsTapsAndTheLateBackground)
{
    auto* panel = new JyMagicPannel(QRectF(0, 100, 320, 200));
    addSubview(root, panel);
    QObject owner;
    QStringList tapped;
    auto tap = [&](Button* sender) { tapped.append(sender->titleForState()); };
    JyBadgeBtn* songs = panel->addButtonWithTitleAndIconAndTargetAndAction("点歌", "man", &owner, tap);
    JyBadgeBtn* packets = panel->addButtonWithTitleAndIconAndTargetAndAction("红包", "wommen", &owner, tap);
    JyBadgeBtn* votes = panel->addButtonWithTitleAndIconAndTargetAndAction("投票", "voice_icon_bg", nullptr, tap);
    JyBadgeBtn* share = panel->addButtonWithTitleAndIconAndTargetAndAction("分享", "nothing_at_all", &owner, {});
    JyBadgeBtn* gifts = panel->addButtonWithTitleAndIconAndTargetAndAction("礼物", "man", &owner, tap);
    EXPECT_FALSE(viewBackgroundColor(panel).isValid()) << "white only from the next turn of the main loop";
    // Runs the work waiting on the main loop without moving the time on.
    advance(0);
    EXPECT_EQ(viewBackgroundColor(panel), QColor(Qt::white));

    songs->setBadge(3);
    gifts->setStupidMode(false);
    gifts->setBadge(12);
    packets->setNewTag(true);
    // The buttons with badges 3 and 12 count; the one with the new tag is counted apart from them.
    EXPECT_EQ(panel->getBadgeButtonCount(), 2);
    EXPECT_EQ(panel->getNewTagButtonCount(), 1);

    setViewTag(packets, 7);
    setViewTag(share, 7);
    EXPECT_EQ(panel->findButton(7), packets) << "the earlier of two in panel order";
    EXPECT_EQ(panel->findButton(8), nullptr);

    Touch::tap(songs);
    Touch::tap(votes); // an action without a target is not connected
    Touch::tap(share); // nor a target without an action
    // Three buttons were tapped, but just the one with both a target and an action ran its
    // callback.
    EXPECT_EQ(tapped, QStringList{"点歌"});
    EXPECT_EQ(songs->titleColorForState(), QColor(130, 130, 130));
    EXPECT_EQ(songs->imageEdgeInsets(), (EdgeInsets{14, 14, 24, 14}));
    EXPECT_EQ(songs->titleEdgeInsets(), (EdgeInsets{68, -125, 0, 0}));
    saveScreenshot("icon_panel");
}

} // namespace
