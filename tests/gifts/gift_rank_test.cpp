// The host's gift ranking of the week against the devserver: the request for the host, rows for
// first and later places, a second place with nothing missing, the detail line's shrinking with
// its floor, a single row's lines, the empty list and the failure toast.
#include "Luvo/Common/ToastView.h"
#include "Luvo/roomMore/JyGiftRankCell.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"
#include "tests/gifts/gifts_fixture.h"

#include "platform/uikit/progress.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using luvo::devserver::Reply;

QVariantMap row(int ranking, int total, int needMore, const QString& name = QStringLiteral("玫瑰"))
{
    return {{"iphoneIcon", ""}, {"giftName", name}, {"ranking", ranking},
            {"giftLevel", 2},   {"total", total},   {"needMore", needMore}};
}

QString detailLine(JyGiftRankCell& cell)
{
    QString line;
    for (int part = 1; part <= 5; ++part)
        if (!isViewHidden(cell.lblDetail(part)))
            line += cell.lblDetail(part)->text();
    return line;
}

qreal detailRightEnd(JyGiftRankCell& cell)
{
    qreal end = 0;
    for (int part = 1; part <= 5; ++part)
        if (!isViewHidden(cell.lblDetail(part)))
            end = viewFrame(cell.lblDetail(part)).right();
    return end;
}

// The text of the toast showing over `root`, empty when none shows.
QString toastText(QWidget* root)
{
    auto* hud = qobject_cast<ProgressHUD*>(viewWithTag(root, ToastView::kTag));
    return hud && !isViewHidden(hud) ? hud->detailsLabelText() : QString();
}

class GiftRankTest : public GiftsTest {};

TEST_F(GiftRankTest, ShowsTheHostsWeek)
{
    auto* screen = openScreen(new LuvoGiftRankViewController(100101));
    EXPECT_EQ(screen->title(), QStringLiteral("本周礼物排名"));
    waitFor([&] { return screen->giftRankList().size() == 4; });
    settle(300);
    const auto requests = devServer().requestsForFunc(QStringLiteral("10005025"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().parameter.value("userId").toInt(), 100101);
    waitFor([&] { return screen->tableView()->visibleCells().size() == 4; });
    waitFor([&] {
        for (TableViewCell* cell : screen->tableView()->visibleCells())
            if (!static_cast<JyGiftRankCell*>(cell)->iconImageView()->image())
                return false;
        return true;
    });
    settle(300);
    screenshot(QStringLiteral("gifts"), QStringLiteral("gift_ranking"));
    auto* first = static_cast<JyGiftRankCell*>(screen->tableView()->visibleCells().front());
    EXPECT_EQ(first->giftNameAndRankLabel()->text(), QStringLiteral("玫瑰 第1名"));
    EXPECT_TRUE(isViewHidden(first->topLine()));
    EXPECT_TRUE(isViewHidden(first->bottomLine()));
    auto* last = static_cast<JyGiftRankCell*>(screen->tableView()->visibleCells().back());
    EXPECT_FALSE(isViewHidden(last->topLine()));
    EXPECT_FALSE(isViewHidden(last->bottomLine()));
}

TEST_F(GiftRankTest, RowsTellPlaceAndShortfall)
{
    struct Case {
        const char* name;
        QVariantMap info;
        QString badge;
        QString line;
        qreal fontSize;
    };
    const Case cases[] = {
        {"first place", row(1, 120, 30), "ranking list_2", "本周共收到120个", 13},
        {"second, nothing missing", row(2, 80, 0), "", "本周共收到80个", 13},
        {"second, short", row(2, 80, 15), "", "本周共收到80个，比上一名少15个", 13},
        {"long numbers shrink", row(3, 1234567890, 987654321), "", "本周共收到1234567890个，比上一名少987654321个", -1},
        {"longer than the floor allows", row(3, 2147483647, 2147483647), "", "", JyGiftRankCell::kDetailMinFontSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JyGiftRankCell cell(TableViewCell::Style::Default, QStringLiteral("myCell"));
        cell.setInfoAndIndexAndIsBottomCell(c.info, 0, true);
        EXPECT_EQ(cell.giftLevelImageName(), c.badge);
        EXPECT_EQ(isViewHidden(cell.giftLevelImageView()), c.badge.isEmpty());
        if (!c.line.isEmpty()) {
            EXPECT_EQ(detailLine(cell), c.line);
        }
        const qreal size = cell.lblDetail(1)->font().pixelSize();
        if (c.fontSize > 0) {
            EXPECT_EQ(size, c.fontSize);
        } else {
            // Shrunk a point at a time, only as far as needed to end at x 310.
            EXPECT_LT(size, 13);
            EXPECT_GE(size, JyGiftRankCell::kDetailMinFontSize);
            EXPECT_LE(detailRightEnd(cell), 310);
        }
        EXPECT_EQ(viewFrame(cell.lblDetail(1)).x(), 73);
    }
}

TEST_F(GiftRankTest, EmptyListAndFailures)
{
    struct Case {
        const char* name;
        Reply reply;
        bool toast;
    };
    const Case cases[] = {
        {"empty list", Reply::success({{"userGiftRankingList", QJsonArray()}}), false},
        {"refused", Reply::error(200, 5, "busy"), true},
        {"no answer", Reply::dropped(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().queueFuncReply(QStringLiteral("10005025"), c.reply);
        auto* screen = openScreen(new LuvoGiftRankViewController(100102));
        waitFor([&] { return !screen->loadingView(); });
        settle(100);
        EXPECT_EQ(screen->tableView()->visibleCells().size(), 0);
        EXPECT_EQ(screen->tableView()->placeHolderEnabled(), !c.toast);
        EXPECT_EQ(toastText(window), c.toast ? QStringLiteral("加载失败") : QString());
        if (c.toast) {
            screenshot(QStringLiteral("gifts"), QStringLiteral("gift_ranking_failed"));
        }
        settle(4000);
    }
}

} // namespace
