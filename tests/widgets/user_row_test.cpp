/*
 * Fills user rows from made-up users and checks the placeholder portrait, level badges, lucky
 * number, live mark and hairline. The first test passes one cell through several users in turn, as
 * a list does when it reuses rows, so leftovers from the previous user would be seen. The second
 * lays out four cells, taps their portraits and checks which taps reach a delegate.
 */
#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"
#include "platform/uikit/touch.h"
#include "tests/widgets/widgets_fixture.h"

namespace {

class Owner : public QObject, public LuvoAttentionListCellDelegate {
public:
    void headIconButtonClicked(int userId) override { tapped.push_back(userId); }
    std::vector<int> tapped;
};

// Leaves the callback to the interface's default, so a tap reported to it must pass without
// effect.
class Deaf : public QObject, public LuvoAttentionListCellDelegate {};

std::shared_ptr<UserInfo> user(int id, int gender, int actor, int rich, int lucky = 0, int luckyType = 1,
                               bool lit = false, int live = 0)
{
    auto u = std::make_shared<UserInfo>();
    u->userId = id;
    u->nickname = QString("用户%1").arg(id);
    u->gender = gender;
    u->actorLevel = actor;
    u->richLevel = rich;
    u->liveType = live;
    // A lucky number of 0 means none: no id is set, and the row is expected to hide its badge.
    if (lucky) {
        auto info = std::make_shared<LuckyIdInfo>();
        info->id = lucky;
        info->idType = luckyType;
        info->isLight = lit;
        u->setValidId(info);
    }
    return u;
}

bool samePicture(const ImagePtr& shown, const ImagePtr& expected)
{
    // Compares pixels, not pointers. Two missing pictures count as the same, so a caller that
    // needs a picture has to check for null as well.
    return shown && expected ? shown->bitmap() == expected->bitmap() : !shown && !expected;
}

using UserRowTest = WidgetsTest;

TEST_F(UserRowTest, RowShowsPlaceholderBadgesLuckyNumberAndLiveMark)
{
    struct Case {
        std::shared_ptr<UserInfo> user;
        QString placeholder;
        QString luckyPicture; // empty: none shown
        qreal luckyWidth;
        QColor numberColour;
    };
    // Gender 1 gets the man placeholder, 0 and 2 the other one. Id type 1 has a badge 13 wide;
    // types 2 and 3 have one 30 wide and a red number, and there the lit flag picks the picture.
    const Case cases[] = {
        {user(1, 1, 3, 5, 8888, 1), "man", "lucky", 13, QColor(230, 114, 0)},
        {user(2, 2, 0, 0, 520, 2, true, 1), "wommen", "zunHao-isLight-yes", 30, Qt::red},
        {user(3, 0, 12, 2, 66, 3, false), "wommen", "zunHao-isLight-no", 30, Qt::red},
        {user(4, 1, 1, 1), "man", "", 0, {}}, // after a row with a number, none is left
    };
    LuvoAttentionListCell* cell = LuvoAttentionListCell::loadFromNib();
    addSubview(root, cell);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user->userId);
        cell->settingCellContent(*c.user);
        EXPECT_EQ(viewTag(cell), c.user->userId);
        EXPECT_EQ(cell->nameLabel()->text(), c.user->nickname);
        EXPECT_TRUE(samePicture(cell->headIconButton()->imageForState(), Image::imageNamed(c.placeholder)));
        EXPECT_TRUE(
            samePicture(cell->actorLevelImageView()->image(), LuvoIconManager::getActorLevelIcon(c.user->actorLevel)));
        // Needed beside the comparison above, which also passes when both sides are null: actor
        // level 0 has no badge.
        EXPECT_EQ(cell->actorLevelImageView()->image() == nullptr, c.user->actorLevel == 0);
        EXPECT_TRUE(
            samePicture(cell->richLevelImageView()->image(), LuvoIconManager::getRichLevelIcon(c.user->richLevel)));
        EXPECT_NE(cell->richLevelImageView()->image(), nullptr) << "level 0 has its badge too";
        EXPECT_EQ(isViewHidden(cell->onLiveLabel()), c.user->liveType == 0);

        const bool lucky = !c.luckyPicture.isEmpty();
        EXPECT_EQ(isViewHidden(cell->luckyIdImageView()), !lucky);
        // The checks after this block read the user's lucky id, which the last case does not have.
        if (!lucky) {
            EXPECT_EQ(cell->luckyIdLabel()->text(), "");
            continue;
        }
        const QString number = QString::number(c.user->validId()->id);
        EXPECT_EQ(cell->luckyIdLabel()->text(), number);
        EXPECT_TRUE(samePicture(cell->luckyIdImageView()->image(), Image::imageNamed(c.luckyPicture)));
        const QRectF badge = viewFrame(cell->luckyIdImageView());
        // Laid out from left to right: the lucky badge starts where the rich level badge ends, and
        // the number follows after a gap of 4.
        EXPECT_EQ(badge.x(), viewFrame(cell->richLevelImageView()).right());
        EXPECT_EQ(badge.width(), c.luckyWidth);
        const QRectF label = viewFrame(cell->luckyIdLabel());
        EXPECT_EQ(label.x(), badge.right() + 4);
        EXPECT_EQ(label.width(), textWidth(number, cell->luckyIdLabel()->font()));
        EXPECT_EQ(cell->luckyIdLabel()->textColor(), c.numberColour);
    }
    EXPECT_EQ(viewFrame(cell->lineView()).y(), LuvoAttentionListCell::kRowHeight - 0.6);
    EXPECT_EQ(viewBackgroundColor(cell->lineView()), LuvoPalette::kHairline);
    EXPECT_EQ(cell->onLiveLabel()->text(), localizedString("On live"));
}

TEST_F(UserRowTest, PortraitTapsReachOnlyADelegateThatAnswers)
{
    auto* list = new View(Screen::bounds());
    setViewBackgroundColor(list, Qt::white);
    addSubview(root, list);
    const std::shared_ptr<UserInfo> users[] = {user(1001, 1, 8, 6, 8888, 1, false, 1),
                                               user(1002, 2, 0, 0, 520, 2, true), user(1003, 2, 25, 14),
                                               user(1004, 1, 40, 22, 66, 2, false, 1)};
    QList<LuvoAttentionListCell*> cells;
    for (const std::shared_ptr<UserInfo>& u : users) {
        LuvoAttentionListCell* cell = LuvoAttentionListCell::loadFromNib();
        // The cell is appended after this, so size() is its own index and the first row starts at
        // 64.
        setViewFrame(
            cell, {0, 64 + cells.size() * LuvoAttentionListCell::kRowHeight, 320, LuvoAttentionListCell::kRowHeight});
        addSubview(list, cell);
        cell->settingCellContent(*u);
        cells.append(cell);
    }
    Owner owner;
    Deaf deaf;
    // Row 1 gets a delegate that does not answer and row 2 none at all, so two of the four taps
    // arrive.
    cells[0]->setDelegate(&owner);
    cells[1]->setDelegate(&deaf);
    cells[3]->setDelegate(&owner);
    for (LuvoAttentionListCell* cell : cells)
        Touch::tap(cell->headIconButton());
    EXPECT_EQ(owner.tapped, (std::vector<int>{1001, 1004}));
    saveScreenshot("user_rows");
}

} // namespace
