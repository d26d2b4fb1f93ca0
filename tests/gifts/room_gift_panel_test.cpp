// The room's gift panel built standalone from gift records whose icons come from the devserver
// through the resource cache, driven by touches: pages of eight, catalogue tabs and the stock tab,
// the scrolling tab row, stock updates, sending restrictions, selection, the fly towards the video
// and the gift star bubble; each seed gift's picture shown alike there and in the HD viewer's short
// gift bar.
#include "Luvo/HDRoom/HDShortGiftBar.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomGifts/LuvoGiftStarView.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "tests/gifts/gifts_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// How alike the shapes two pictures show over their grounds are: each picture's pixels that stand
// out from its ground (a channel more than 48 apart) are its shape; the share of the pixels in
// either shape that are in both (1: the same shape; the pictures are of one size).
double sameShape(const QImage& a, QRgb groundA, const QImage& b, QRgb groundB)
{
    const auto shape = [](const QImage& picture, QRgb ground) {
        QImage over(picture.size(), QImage::Format_RGB32);
        over.fill(ground);
        QPainter(&over).drawImage(0, 0, picture);
        QList<bool> out;
        for (int y = 0; y < over.height(); ++y) {
            for (int x = 0; x < over.width(); ++x) {
                const QRgb p = over.pixel(x, y);
                out << (qAbs(qRed(p) - qRed(ground)) > 48 || qAbs(qGreen(p) - qGreen(ground)) > 48 ||
                        qAbs(qBlue(p) - qBlue(ground)) > 48);
            }
        }
        return out;
    };
    const QList<bool> x = shape(a, groundA), y = shape(b, groundB);
    int both = 0, either = 0;
    for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
        both += x[i] && y[i];
        either += x[i] || y[i];
    }
    return either ? double(both) / either : 0;
}

struct RecordingRoom : LuvoRoomGiftPanelDelegate {
    bool logined = true;
    int closes = 0;
    int stockRequests = 0;
    QList<int> exclusive;
    QList<QPair<int, int>> sent;
    QStringList toasts;
    bool giftPanelIsUserLogined() override { return logined; }
    std::shared_ptr<MeInfo> me;
    std::shared_ptr<MeInfo> giftPanelCurrentUser() override { return me; }
    void giftPanelWantsClose() override { ++closes; }
    void giftPanelSendGetStoreGiftMsg() override { ++stockRequests; }
    void giftPanelShowExclusiveGift(int code) override { exclusive << code; }
    void giftPanelSendGift(const std::shared_ptr<GiftInfo>& gift, int count, bool) override
    {
        sent << qMakePair(gift->giftId, count);
    }
    void giftPanelShowToast(const QString& text) override { toasts << text; }
};

class RoomGiftPanelTest : public GiftsTest {
protected:
    void SetUp() override
    {
        GiftsTest::SetUp();
        app.me = std::make_shared<MeInfo>();
        app.me->userId = 7;
        app.me->money = 100;
        room.me = app.me;
        panel = new LuvoRoomGiftPanel;
        panel->setDelegate(&room);
        addSubview(window, panel);
        setViewFrame(panel, {0, 568 - LuvoRoomGiftPanel::kHeight, 320, LuvoRoomGiftPanel::kHeight});
    }

    // Gifts of catalogue `catalog` with ids from `firstId`; the seed gifts' icons come from the
    // devserver, the others have none.
    QList<std::shared_ptr<GiftInfo>> gifts(int count, int catalog = 3, int firstId = 1, int belong = 0)
    {
        const int seedIds[] = {1001, 1002, 2001, 2002};
        QList<std::shared_ptr<GiftInfo>> out;
        for (int i = 0; i < count; ++i) {
            auto gift = std::make_shared<GiftInfo>();
            gift->giftId = firstId + i;
            gift->catalogId = catalog;
            gift->catalogName = QStringLiteral("目录%1").arg(catalog);
            gift->giftName = QStringLiteral("礼物%1").arg(firstId + i);
            gift->sendPrice = 10 * (i + 1);
            gift->belong = belong;
            gift->iphoneIcon = pictureUrl(seedIds[i % 4], QStringLiteral("icon.png"));
            out << gift;
        }
        return out;
    }
    void waitForIcons()
    {
        waitFor([&] {
            for (GiftButton* button : panel->giftButtons())
                if (!button->info())
                    return false;
            return true;
        });
    }
    Button* tab(int tag)
    {
        for (Button* t : panel->tabs())
            if (viewTag(t) == tag)
                return t;
        return nullptr;
    }

    RecordingRoom room;
    LuvoRoomGiftPanel* panel = nullptr;
};

// A gift is one picture wherever it is offered: the room's panel, on its light ground, and the HD
// viewer's short bar, dark over the video (black before its first picture), load the same icon, and
// each shows the same shape of it: a picture with parts as pale or as dark as one of the grounds
// loses them there and reads as another thing.
TEST_F(RoomGiftPanelTest, EachGiftShowsAsOnePictureInThePanelAndTheHDBar)
{
    const QList<std::shared_ptr<GiftInfo>> list = gifts(HDShortGiftBar::kGifts);
    panel->setGiftPanelContent(list);
    waitForIcons();
    // The bar reads the stored list, as the HD viewer finds it.
    QVariantList stored;
    for (const std::shared_ptr<GiftInfo>& gift : list)
        stored << QVariantMap{{"giftId", gift->giftId}, {"giftName", gift->giftName}, {"iphoneIcon", gift->iphoneIcon}};
    UserDefaults::standardUserDefaults().setObjectForKey(stored, QStringLiteral("giftArray"));
    auto* video = new View(QRectF(0, 0, 320, 200));
    setViewBackgroundColor(video, Qt::black);
    addSubview(window, video);
    HDShortGiftBar bar(video, [](int) {});
    bar.show();
    settle(500);
    ASSERT_TRUE(bar.isShowing());
    const QList<Button*> inBar = bar.view()->findChildren<Button*>();
    ASSERT_EQ(inBar.size(), list.size());
    for (Button* button : inBar) {
        auto* icon = button->findChild<ImageView*>();
        ASSERT_NE(icon, nullptr);
        waitFor([&] { return icon->image() != nullptr; });
    }
    settle(300);
    screenshot("gifts", "one_picture_per_gift");

    const QImage shown = window->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    // The window's colour at a view's point (1, 1), which the icon leaves clear.
    const auto ground = [&](QWidget* view) {
        const QPoint at = view->mapTo(window, QPoint(1, 1));
        return shown.pixel(int(at.x() * scale), int(at.y() * scale));
    };
    for (Button* button : inBar) {
        SCOPED_TRACE(viewTag(button));
        GiftButton* inPanel = panel->findChild<GiftButton*>(QStringLiteral("gift%1").arg(viewTag(button)));
        ASSERT_TRUE(inPanel && inPanel->imageForState());
        const QImage panelPicture = inPanel->imageForState()->bitmap();
        const QImage barPicture = button->findChild<ImageView*>()->image()->bitmap();
        EXPECT_EQ(panelPicture, barPicture) << "not the same file";
        EXPECT_GT(sameShape(panelPicture, ground(inPanel), barPicture, ground(button)), 0.9)
            << "the picture shows another shape in one of the places";
    }
}

TEST_F(RoomGiftPanelTest, PagesOfEight)
{
    struct Row {
        int gifts;
        int pages;
        QRectF last;
    };
    const Row rows[] = {
        {0, 1, {}},
        {8, 1, {240, 75, 80, 75}},
        {9, 2, {320, 0, 80, 75}},
        {16, 2, {560, 75, 80, 75}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gifts);
        panel->resetGiftTabContent();
        panel->setGiftTabContent(gifts(row.gifts));
        const QList<GiftButton*> buttons = panel->giftButtons();
        ASSERT_EQ(buttons.size(), row.gifts);
        EXPECT_EQ(panel->giftPageControl()->numberOfPages(), row.pages);
        EXPECT_EQ(panel->contentScroll()->contentSize(), QSizeF(320.0 * row.pages, 150));
        if (row.gifts > 0) {
            EXPECT_EQ(viewFrame(buttons.first()), QRectF(0, 0, 80, 75));
            EXPECT_EQ(viewFrame(buttons.at(4)), QRectF(0, 75, 80, 75));
            EXPECT_EQ(viewFrame(buttons.last()), row.last);
        }
        // The dots are centred under the pages.
        const QRectF dots = viewFrame(panel->giftPageControl());
        EXPECT_DOUBLE_EQ(dots.x(), (320 - dots.width()) / 2);
    }
}

// An icon that would decode far past an icon's size (a small file of a huge picture) leaves its
// button without a picture; the others show theirs.
TEST_F(RoomGiftPanelTest, AnOversizedIconIsNotDecoded)
{
    QImage huge(3000, 3000, QImage::Format_RGB32);
    huge.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    huge.save(&buffer, "PNG");
    devServer().handlePath("/CDN/output/gift/9/icon.png", [bytes](const luvo::devserver::Request&) {
        return luvo::devserver::Reply::raw(bytes, "image/png");
    });
    QList<std::shared_ptr<GiftInfo>> list = gifts(2);
    list[1]->iphoneIcon = base() + "/CDN/output/gift/9/icon.png";
    panel->setGiftTabContent(list);
    waitForIcons();
    const QList<GiftButton*> buttons = panel->giftButtons();
    ASSERT_EQ(buttons.size(), 2);
    waitFor([&] { return buttons[0]->imageForState() != nullptr; });
    ASSERT_TRUE(Dispatch::waitForGlobal(10'000));
    drainMainQueue();
    EXPECT_EQ(buttons[1]->imageForState(), nullptr);
}

TEST_F(RoomGiftPanelTest, CatalogueTabsAndTheStock)
{
    QList<std::shared_ptr<GiftInfo>> list = gifts(2, 7, 70) + gifts(3, 3, 30) + gifts(1, 5, 50);
    panel->setRoomMode(0);
    panel->setGiftPanelContent(list);
    QList<int> tags;
    for (Button* t : panel->tabs())
        tags << viewTag(t);
    EXPECT_EQ(tags, QList<int>({3, 5, 7, 9999}));
    EXPECT_EQ(tab(3)->titleForState(), QStringLiteral("目录3"));
    EXPECT_EQ(tab(9999)->titleForState(), QStringLiteral("库存"));
    EXPECT_EQ(viewFrame(tab(9999)), QRectF(192, 0, 64, 30));
    EXPECT_TRUE(tab(3)->isSelected());
    EXPECT_EQ(panel->giftButtons().size(), 3);
    waitForIcons();
    settle(300);
    screenshot(QStringLiteral("gifts"), QStringLiteral("room_gift_panel"));

    // A guest asking for the stock gets the login panel and the gift panel closes.
    room.logined = false;
    tap(QStringLiteral("giftTab9999"));
    EXPECT_EQ(room.closes, 1);
    EXPECT_FALSE(tab(9999)->isSelected());
    room.logined = true;
    tap(QStringLiteral("giftTab9999"));
    EXPECT_EQ(room.stockRequests, 1);
    EXPECT_TRUE(panel->storeGiftTabSelected());
    EXPECT_TRUE(panel->giftButtons().isEmpty());

    // The stock arrives; the user pages to the second page; a send empties that page.
    QList<std::shared_ptr<GiftInfo>> stock = gifts(9, 9999, 900);
    for (const auto& g : stock)
        g->quantity = 2;
    panel->setGiftTabContent(stock);
    panel->contentScroll()->setContentOffset({320, 0});
    panel->scrollViewDidEndDecelerating(panel->contentScroll());
    EXPECT_EQ(panel->giftPageControlIndex(), 1);
    waitForIcons();
    EXPECT_EQ(panel->giftButtons().first()->secondLine(), QStringLiteral("数量:2"));
    stock.removeLast();
    panel->resetGiftTabContent();
    panel->setGiftTabContent(stock);
    EXPECT_EQ(panel->giftPageControl()->numberOfPages(), 1);
    EXPECT_EQ(panel->giftPageControlIndex(), 0);
    EXPECT_EQ(panel->giftPageControl()->currentPage(), 0);
    EXPECT_EQ(panel->contentScroll()->contentOffset(), QPointF(0, 0));

    // Another room mode has no stock tab.
    panel->setRoomMode(1);
    panel->setGiftPanelContent(list);
    EXPECT_EQ(tab(9999), nullptr);
}

TEST_F(RoomGiftPanelTest, SixTabsScroll)
{
    panel->setRoomMode(1);
    QList<std::shared_ptr<GiftInfo>> list;
    for (int catalog = 1; catalog <= 6; ++catalog)
        list += gifts(1, catalog, catalog * 10);
    panel->setGiftPanelContent(list);
    EXPECT_EQ(panel->tabScroll()->contentSize(), QSizeF(384, 30));
    tab(6)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(500);
    EXPECT_EQ(panel->tabScroll()->contentOffset(), QPointF(64, 0));
    tab(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(500);
    EXPECT_EQ(panel->tabScroll()->contentOffset(), QPointF(0, 0));
}

TEST_F(RoomGiftPanelTest, SendingRestrictions)
{
    struct Row {
        const char* name;
        int belong;
        QVariantMap user; // empty: a guest
        int expected;
    };
    const QVariantMap plain{{"userId", 7}};
    const auto pretty = [](int id, int type) {
        return QVariantMap{{"userId", 7}, {"validId", QVariantMap{{"id", id}, {"idType", type}}}};
    };
    const Row rows[] = {
        {"anyone", 0, plain, 0},
        {"guest keeps the code", 5, {}, 5},
        {"five digits", 5, pretty(12345, 1), 0},
        {"six digits", 5, pretty(123456, 1), 5},
        {"four digits", 6, pretty(1234, 1), 0},
        {"five for four", 6, pretty(12345, 1), 6},
        {"honour number", 5, pretty(123, 2), 5},
        {"rich level 11", 4, {{"userId", 7}, {"richLevel", 11}}, 0},
        {"rich level 10", 4, {{"userId", 7}, {"richLevel", 10}}, 4},
        {"no VIP", 2, plain, 2},
        {"unknown code", 9, plain, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GiftInfo gift;
        gift.belong = row.belong;
        MeInfo user;
        setJSONObjectValue(row.user, user);
        EXPECT_EQ(LuvoRoomGiftPanel::checkGiftBelong(gift, row.user.isEmpty() ? nullptr : &user), row.expected);
    }
}

TEST_F(RoomGiftPanelTest, SelectsAndFliesFromExactlyOneGiftsPrice)
{
    QList<std::shared_ptr<GiftInfo>> list = gifts(3, 3, 30);
    list.last()->belong = 2; // for VIPs only
    panel->setGiftPanelContent(list);
    waitForIcons();

    tap(QStringLiteral("sendGiftBtn"));
    EXPECT_EQ(room.toasts, QStringList({QStringLiteral("请选择礼物")}));
    tap(QStringLiteral("gift32"));
    EXPECT_EQ(room.exclusive, QList<int>({2}));
    EXPECT_EQ(panel->selectedGift(), nullptr);
    ASSERT_EQ(panel->giftButtons().last()->lock(), 2);

    tap(QStringLiteral("gift31"));
    EXPECT_EQ(panel->selectedGift(), list.at(1));
    tap(QStringLiteral("gift30"));
    EXPECT_EQ(panel->selectedGift(), list.at(0));
    EXPECT_FALSE(panel->giftButtons().at(1)->isSelected());

    struct Case {
        qint64 money;
        bool flies;
    };
    for (const Case& c : {Case{10, true}, Case{9, false}}) {
        SCOPED_TRACE(c.money);
        app.me->money = c.money; // the first gift costs 10
        tap(QStringLiteral("sendGiftBtn"));
        EXPECT_EQ(panel->flyingGift() != nullptr, c.flies);
        if (c.flies) {
            // 160 right of the page's left edge, 360 down from the room's top, from the button.
            EXPECT_EQ(panel->flyTarget(), QPointF(160, 360 - 568.0));
            settle(250);
            screenshot(QStringLiteral("gifts"), QStringLiteral("room_gift_panel_fly"));
            settle(400);
            EXPECT_EQ(panel->flyingGift(), nullptr);
        }
    }
    EXPECT_EQ(room.sent, (QList<QPair<int, int>>{{30, 1}, {30, 1}}));

    // A guest's tap asks for a login and closes the panel.
    room.logined = false;
    tap(QStringLiteral("gift31"));
    EXPECT_EQ(room.closes, 1);
    EXPECT_EQ(panel->selectedGift(), list.at(0));
}

TEST_F(RoomGiftPanelTest, GiftStarShowsSixIcons)
{
    auto* star = new LuvoGiftStarView(QRectF(40, 80, 240, 100));
    addSubview(window, star);
    QList<std::shared_ptr<GiftInfo>> list = gifts(8, 3, 80);
    star->initGiftStarPanel(QStringLiteral("小美"), list);
    EXPECT_TRUE(isViewHidden(star));
    EXPECT_EQ(star->titleLabel()->text(), QStringLiteral("恭喜小美成为上周礼物之星！"));
    const QList<ImageView*> icons = star->icons();
    ASSERT_EQ(icons.size(), 6);
    EXPECT_EQ(viewFrame(icons.first()), QRectF(10, 55, 30, 30));
    EXPECT_EQ(viewFrame(icons.last()), QRectF(180, 55, 30, 30));
    setViewHidden(star, false);
    waitFor([&] { return icons.first()->image() != nullptr; });
    settle(300);
    screenshot(QStringLiteral("gifts"), QStringLiteral("gift_star_panel"));
}

} // namespace
