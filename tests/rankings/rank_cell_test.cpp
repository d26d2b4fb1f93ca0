// The ranking rows: the place badge of a fresh and a reused row, and the lucky number's place.
#include "Luvo/Common/LuvoRankCell.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "tests/support/luvo_test.h"

#include <gtest/gtest.h>

namespace {

// Checks ranking rows built directly in memory, without a screen, a table or a devserver. A test
// sets up a cell, calls the one method under test and reads back frames, images and texts. The
// cells decide what to show from the row index, the user passed in and the images already set on
// their views, so the order of these set-up calls matters.
class RankCellTest : public VirtualClockTest {
protected:
    static bool holds(const QWidget* cell, const QWidget* view)
    {
        // A null view or one without a parent counts as not held, so a badge that was taken out of
        // the row but is still alive reads as absent.
        return view && view->parentWidget() && isDescendantOfView(view, cell);
    }
};

TEST_F(RankCellTest, TheFirstThreePlacesShowAMedalTheRestAGreyDiscAndAReusedRowSwitches)
{
    // One cell serves all the cases, as a table would reuse it, so state left over from the
    // previous row would show up here.
    LuvoRankCell cell;
    struct Case {
        int row;
        QString medal; // empty: the numbered disc
        QString number;
    };
    // In this order one row goes through every change: disc to medal, medal to disc, disc to disc.
    for (const Case& c :
         {Case{5, {}, "6"}, Case{0, "1r.png", {}}, Case{2, "3r.png", {}}, Case{3, {}, "4"}, Case{9, {}, "10"}}) {
        SCOPED_TRACE(c.row);
        // The place is the row plus one: row 5 shows "6", while rows 0 to 2 show the medals
        // "1r.png" to "3r.png".
        cell.setRankImageViewWithIndexPath(IndexPath::indexPathForRowInSection(c.row, 0));
        drainMainQueue();
        if (c.medal.isEmpty()) {
            EXPECT_FALSE(holds(&cell, cell.rankImageView()));
            ASSERT_NE(cell.lblRank(), nullptr);
            EXPECT_TRUE(holds(&cell, cell.lblRank()));
            EXPECT_EQ(cell.lblRank()->text(), c.number);
            // The disc and the medal share the centre (20, 30), so the badge doesn't jump when a
            // reused row switches between them.
            EXPECT_EQ(viewFrame(cell.lblRank()).center(), QPointF(20, 30));
            EXPECT_EQ(viewBackgroundColor(cell.lblRank()), QColor(197, 197, 197));
        } else {
            EXPECT_EQ(cell.lblRank(), nullptr);
            ASSERT_TRUE(holds(&cell, cell.rankImageView()));
            EXPECT_EQ(cell.rankImageView()->image(), Image::imageNamed(c.medal));
            // Without this, a missing picture would make both sides of the comparison above null
            // and let it pass.
            EXPECT_NE(cell.rankImageView()->image(), nullptr);
            EXPECT_EQ(viewFrame(cell.rankImageView()).center(), QPointF(20, 30));
        }
    }
    // Only one badge at a time in the row.
    int discs = 0;
    // The row has drawn three discs (6, 4 and 10). An old one left behind would still be found as
    // a child and raise the count above one.
    for (const Label* label : cell.findChildren<Label*>(QStringLiteral("lblRank")))
        discs += label->parentWidget() ? 1 : 0;
    EXPECT_EQ(discs, 1);
}

TEST_F(RankCellTest, TheLuckyNumberFollowsTheHostBadgeOrElseTheWealthBadge)
{
    struct Case {
        const char* name;
        bool hostBadge;
        int idType;
        int isLight;
        QString icon;
        qreal iconWidth;
        QColor colour;
    };
    // idType decides icon, width and colour: 1 gives the 13 wide icon, 2 the 30 wide one in red.
    // For type 2, isLight only picks between the two pictures.
    const Case cases[] = {
        {"pretty number after the host badge", true, 1, 0, "lucky", 13, QColor(230, 114, 0)},
        {"lit honour number after the wealth badge", false, 2, 1, "zunHao-isLight-yes", 30, Qt::red},
        {"dark honour number", false, 2, 0, "zunHao-isLight-no", 30, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuvoRankCell cell;
        // Exactly one badge gets a picture. The user below carries nothing but the lucky number,
        // so the badge to follow can only be told from these images.
        cell.actorLevelImageView()->setImage(c.hostBadge ? LuvoIconManager::getActorLevelIcon(5) : nullptr);
        cell.richLevelImageView()->setImage(c.hostBadge ? nullptr : LuvoIconManager::getRichLevelIcon(9));
        UserInfo user;
        auto lucky = std::make_shared<LuckyIdInfo>();
        lucky->id = 8888;
        lucky->idType = c.idType;
        lucky->isLight = c.isLight;
        user.setValidId(lucky);
        cell.luckyIdImageView()->setHidden(false);
        cell.luckyIdLabel()->setText(QStringLiteral("8888"));
        cell.settingLuckIdImageView(user);
        const QRectF badge = viewFrame(c.hostBadge ? cell.actorLevelImageView() : cell.richLevelImageView());
        const QRectF icon = viewFrame(cell.luckyIdImageView());
        // The gaps are 3 before the icon and 4 after it. After a badge ending at 100, the icon
        // starts at 103; 13 wide, it ends at 116 and the text starts at 120.
        EXPECT_EQ(icon.x(), badge.right() + 3);
        EXPECT_EQ(icon.width(), c.iconWidth);
        EXPECT_EQ(cell.luckyIdImageView()->image(), Image::imageNamed(c.icon));
        EXPECT_EQ(viewFrame(cell.luckyIdLabel()).x(), icon.right() + 4);
        EXPECT_EQ(cell.luckyIdLabel()->textColor(), c.colour);
    }

    // Without a number worn, nothing moves.
    LuvoRankCell cell;
    cell.luckyIdImageView()->setHidden(false);
    const QRectF before = viewFrame(cell.luckyIdImageView());
    // A default UserInfo has no lucky number set, so the method must leave the icon's frame as it
    // was.
    cell.settingLuckIdImageView(UserInfo());
    EXPECT_EQ(viewFrame(cell.luckyIdImageView()), before);
}

TEST_F(RankCellTest, TheGiftAndPopularityRowsMoveAndAddTheirViews)
{
    LuvoRankGiftCell gift;
    EXPECT_EQ(viewFrame(gift.avatarImageView()).x(), 10);
    EXPECT_EQ(viewFrame(gift.nameLabel()).x(), 64);
    // The received line starts at 64, the same x as the name, so the two stay aligned under each
    // other.
    EXPECT_EQ(viewFrame(gift.recievedNOLabel()), QRectF(64, 33, 120, 20));
    EXPECT_EQ(viewFrame(gift.actorLevelImageView()).x(), 280);
    EXPECT_EQ(viewFrame(gift.richLevelImageView()).x(), 260);
    LuvoRankRenqiCell renqi;
    EXPECT_EQ(viewFrame(renqi.amountLabel()), QRectF(240, 31, 80, 20));
}

} // namespace
