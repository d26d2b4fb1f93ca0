// The two banners that fly across the room: the accepted song (from the room frame, its height,
// size and flight at 60 points a second, several at once, none while fly animations are off) and
// the big win (where the winner's mark puts the nickname); what each draws and when it draws
// nothing; the glow's colour.
#include "Luvo/Common/BannerLine.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/RoomGifts/MovingAwardView.h"
#include "Luvo/roomMore/GlowLabel.h"
#include "Luvo/roomMore/MovingVODView.h"
#include "tests/support/room_screen_fixture.h"

#include "platform/string_table.h"
#include "platform/uikit/glow_text.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/user_defaults.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class BannersTest : public RoomScreenFixture {
protected:
    QList<MovingVODView*> songBanners(VideoChatViewController* room) const
    {
        QList<MovingVODView*> shown;
        for (QWidget* view : subviews(room->view()))
            if (auto* banner = qobject_cast<MovingVODView*>(view))
                shown << banner;
        return shown;
    }
    static qreal songWidth(const QString& from, const QString& song)
    {
        return textWidth(luvo_tools_detail::localizedFormat("Anchor accepted the %@song：%@", {from, song}),
                         systemFontOfSize(15));
    }
};

TEST_F(BannersTest, AcceptedSongFliesAcrossTheVideoAtSixtyPointsASecond)
{
    VideoChatViewController* room = enterRoom();
    push(room, {{{"MsgTag", 10010221}, {"c", "Fan"}, {"b", "Moon"}},
                {{"MsgTag", 10010221}, {"c", "Owl"}, {"b", "A much longer song name than the first"}}});
    QList<MovingVODView*> banners = songBanners(room);
    ASSERT_EQ(banners.size(), 2); // not queued: both fly at once
    const qreal v = viewFrame(room->videoView()).width();
    qint64 flights[2];
    for (int i = 0; i < 2; ++i) {
        const QRectF frame = viewFrame(banners[i]);
        const qreal w = songWidth(banners[i]->from(), banners[i]->song());
        EXPECT_EQ(frame.x(), v);
        EXPECT_GE(frame.y(), 40);
        EXPECT_LE(frame.y(), 149);
        EXPECT_NEAR(frame.width(), w + 10, 0.01);
        EXPECT_EQ(frame.height(), 20);
        flights[i] = qint64(std::llround((w + v) / 60 * 1000));
    }
    EXPECT_GT(flights[1], flights[0]); // a longer name, a longer flight at the same speed
    settle(0);
    screenshot("room_extras", "song_banner");
    QPointer<MovingVODView> first(banners[0]), second(banners[1]);
    settle(flights[0] - 40);
    ASSERT_FALSE(first.isNull());
    EXPECT_NEAR(viewFrame(first).x(), -songWidth("Fan", "Moon") + 40 * 60 / 1000.0, 2);
    settle(80);
    EXPECT_TRUE(first.isNull() || !first->parentWidget());
    EXPECT_FALSE(second.isNull());
    settle(flights[1] - flights[0]);
    EXPECT_TRUE(songBanners(room).isEmpty());
}

TEST_F(BannersTest, NoSongBannerWhileFlyAnimationsAreOff)
{
    VideoChatViewController* room = enterRoom();
    UserDefaults::standardUserDefaults().setBoolForKey(true, "flyAnimationDisabled");
    push(room, {{{"MsgTag", 10010221}, {"c", "Fan"}, {"b", "Moon"}}});
    EXPECT_TRUE(songBanners(room).isEmpty());
    UserDefaults::standardUserDefaults().setBoolForKey(false, "flyAnimationDisabled");
}

TEST(SongBanner, DrawsOnlyWithBothNamesSet)
{
    MovingVODView banner;
    EXPECT_TRUE(banner.pieces().isEmpty());
    banner.setFrom("Fan");
    EXPECT_TRUE(banner.pieces().isEmpty()); // no song yet
    banner.setSong(QStringLiteral(""));
    const QList<BannerPiece> pieces = banner.pieces();
    ASSERT_EQ(pieces.size(), 4); // an empty song name still draws
    EXPECT_EQ(pieces[1].text, "Fan");
    EXPECT_EQ(pieces[1].x, std::trunc(textWidth(localizedString("Anchor accepted"), systemFontOfSize(15))));
}

// The nickname follows "Congratulation" directly, or 16 / 38 points later for a mark.
TEST(AwardBanner, WinnersMarkMovesTheNickname)
{
    struct Row {
        int isMys;
        QVariantList props;
        qreal mark;
    };
    const Row rows[] = {{0, {}, 0}, {0, {kPropIdSuperVip}, 38}, {0, {kPropIdVip}, 38}, {1, {kPropIdVip}, 16}};
    const qreal congratulation = std::trunc(textWidth(localizedString("Congratulation"), systemFontOfSize(15)));
    for (const Row& row : rows) {
        auto award = std::make_shared<AwardInfo>();
        award->audienceInfo = std::make_shared<AudienceInfo>();
        award->audienceInfo->nickname = "Winner";
        award->audienceInfo->isMys = row.isMys;
        award->audienceInfo->propList = row.props;
        award->giftInfo = std::make_shared<GiftInfo>();
        award->winType = 50;
        award->count = 500;
        MovingAwardView banner;
        banner.setAwardInfo(award);
        const QList<BannerPiece> pieces = banner.pieces();
        ASSERT_EQ(pieces.size(), 8);
        EXPECT_EQ(pieces[1].text, "Winner");
        EXPECT_EQ(pieces[1].x, congratulation + row.mark) << row.isMys << " " << row.props.size();
    }
    MovingAwardView empty;
    EXPECT_TRUE(empty.pieces().isEmpty());
}

// A line is drawn from one kept picture; it must show what its pieces glowing one by one show:
// pieces of other heights centred on the line, a glyph overhanging its advance, the mark under the
// text, at a pixel and at a fraction of one.
TEST(BannerLinePicture, MatchesItsPiecesDrawnOneByOne)
{
    QFont italic = boldSystemFontOfSize(22);
    italic.setItalic(true);
    const QList<BannerPiece> pieces{{"Congratulation", systemFontOfSize(15), Qt::black, 0, 0},
                                    {"fff", italic, QColor(255, 0, 153), 120, 0},
                                    {"500", boldSystemFontOfSize(15), Qt::white, 150, 0}};
    const auto mark = [](QPainter& painter) { painter.fillRect(QRectF(100, 10, 16, 16), QColor(200, 40, 40)); };
    const BannerLine line(pieces, Qt::green, "red square");
    const qreal height = 30;
    for (const QPointF at : {QPointF(4, 6), QPointF(4.5, 6)}) {
        const auto canvas = [] {
            QImage image(240, 50, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 60, 90));
            return image;
        };
        QImage direct = canvas(), kept = canvas();
        {
            QPainter painter(&direct);
            painter.translate(at);
            mark(painter);
            for (const BannerPiece& piece : pieces)
                drawGlowText(painter, QPointF(piece.x, (height - QFontMetricsF(piece.font).height()) / 2), piece.text,
                             piece.font, piece.color, Qt::green, BannerLine::kGlowBlur);
        }
        for (int pass = 0; pass < 2; ++pass) { // the second copies the kept picture
            kept = canvas();
            QPainter painter(&kept);
            painter.translate(at);
            line.draw(painter, height, mark);
        }
        int largest = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb p = direct.pixel(x, y), q = kept.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            }
        // Blending once rounds differently from blending each piece: a few levels at the edges.
        EXPECT_LE(largest, 6) << "at " << at.x();
    }
}

TEST(GlowLabelColour, GreenUntilSet)
{
    GlowLabel label;
    EXPECT_EQ(label.color(), QColor(Qt::green));
    label.setColor(Qt::yellow);
    EXPECT_EQ(label.color(), QColor(Qt::yellow));
}

bool nearColour(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 40 && std::abs(qGreen(pixel) - colour.green()) <= 40 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 40;
}

int pixelsOf(const QImage& shown, const QRect& box, const QColor& colour)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += nearColour(shown.pixel(x, y), colour);
    return n;
}

// Pixels of `frame` where the glow's own channels stand well above the others.
int glowingPixels(const QImage& shown, const QRect& frame, const QColor& glow)
{
    int glowing = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QRgb p = shown.pixel(x, y);
            const int channels[3] = {qRed(p), qGreen(p), qBlue(p)}, wanted[3] = {glow.red(), glow.green(), glow.blue()};
            int lit = 255, dark = 0;
            for (int c = 0; c < 3; ++c) {
                if (wanted[c])
                    lit = std::min(lit, channels[c]);
                else
                    dark = std::max(dark, channels[c]);
            }
            glowing += lit - dark > 60;
        }
    return glowing;
}

// Every piece wholly inside its banner shows in its own colour within its own box, and the line
// glows; the glow is half clear over the video.
void expectShowsLine(const QImage& shown, const QRect& frame, const QList<BannerPiece>& pieces, const QColor& glow)
{
    int checked = 0;
    for (const BannerPiece& piece : pieces) {
        if (piece.x + piece.width > frame.width())
            break; // cut off by the banner's edge
        const QRect box(frame.x() + int(piece.x), frame.y(), int(std::ceil(piece.width)), frame.height());
        EXPECT_GE(pixelsOf(shown, box, piece.color), 5) << piece.text.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 4);
    EXPECT_GE(glowingPixels(shown, frame, glow), 200);
}

// The super VIP's mark fills the room before the nickname.
void expectVipMark(const QImage& shown, const QRect& frame, const MovingAwardView& win)
{
    const QRect markBox(frame.x() + int(win.pieces()[1].x - MovingAwardView::kVipBadgeWidth), frame.y() + 1,
                        int(MovingAwardView::kVipBadgeWidth), 18);
    QImage mark(markBox.size(), QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        Image::imageNamed("vip-1.png")->drawInRect(painter, QRectF(QPointF(), markBox.size()));
    }
    int opaque = 0, matched = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (qAlpha(mark.pixel(x, y)) == 255) {
                ++opaque;
                matched += nearColour(shown.pixel(markBox.topLeft() + QPoint(x, y)), QColor(mark.pixel(x, y)));
            }
    ASSERT_GT(opaque, 300);
    EXPECT_GE(matched, opaque * 3 / 4); // the glow of the word before it falls over its edge
}

TEST_F(BannersTest, BothBannersOverTheRoom)
{
    VideoChatViewController* room = enterRoom();
    auto award = std::make_shared<AwardInfo>();
    award->audienceInfo = std::make_shared<AudienceInfo>();
    award->audienceInfo->nickname = "Winner";
    award->audienceInfo->propList = {kPropIdSuperVip};
    award->giftInfo = std::make_shared<GiftInfo>();
    award->giftInfo->catalogName = "幸运";
    award->giftInfo->giftName = "玫瑰";
    award->winType = 500;
    award->count = 50000;
    auto* win = new MovingAwardView;
    win->setAwardInfo(award);
    setViewFrame(win, QRectF(4, 60, 310, 20));
    addSubview(room->view(), win);
    auto* song = new MovingVODView;
    song->setFrom("Fan");
    song->setSong("Moon River");
    setViewFrame(song, QRectF(4, 100, 310, 20));
    addSubview(room->view(), song);
    settle(0);
    screenshot("room_extras", "banners");

    // What each banner spells, and how the window shows it: every piece wholly inside its banner
    // in its own colour within its own box, each line's glow, and the winner's mark.
    const auto spelled = [](const QList<BannerPiece>& pieces) {
        QString line;
        for (const BannerPiece& piece : pieces)
            line += piece.text;
        return line;
    };
    EXPECT_EQ(spelled(win->pieces()), QStringLiteral("恭喜Winner喜中“幸运玫瑰”500倍大奖，价值50000秀币"));
    EXPECT_EQ(spelled(song->pieces()), QStringLiteral("主播接受了Fan点的歌曲：Moon River"));
    const QImage shown = window->snapshot();
    ASSERT_EQ(shown.size(), window->size()); // one pixel a point
    const auto frameOf = [&](QWidget* banner) { return QRect(banner->mapTo(window, QPoint()), banner->size()); };
    expectShowsLine(shown, frameOf(win), win->pieces(), Qt::green);
    expectShowsLine(shown, frameOf(song), song->pieces(), Qt::yellow);
    expectVipMark(shown, frameOf(win), *win);
}

} // namespace
