// The gifts feature on its own: attached to a fake room context whose channel is the real room
// channel on the devserver's room hub, without the room screen, its chat pages or a browser. The
// gift list kept by version, given gifts with their lines and the 1000-coin animation rule, the
// stock tab, the shortfall and refusal dialogs, awards and the lucky star, a gift sent through the
// panel as the server records it, and the animation player the room and the HD viewer share.
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomGifts/GiftAnimView.h"
#include "Luvo/RoomGifts/GiftButton.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/MovingAwardView.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"
#include "platform/worker_sleep.h"
#include "tests/support/room_feature_test.h"

namespace {

namespace T = RoomMsgTag;

// Unreachable at once: the panel's buttons get their gifts without pictures.
const QString kCdn = QStringLiteral("http://127.0.0.1:9/");

QVariantMap urls()
{
    QVariantMap parts;
    for (const char* kind : {"iphoneIcon", "iphoneSmallIcon", "iphoneGif", "iphoneZip"}) {
        const QString name = QString::fromLatin1(kind);
        parts.insert(name + "_preURL", kCdn + name + "/");
        parts.insert(name + "_sufURL", name == "iphoneSmallIcon" ? "_s.png" : ".png");
    }
    return parts;
}

QVariantMap gift(int id, int quantity = 0)
{
    return {{"giftId", id},          {"giftName", QStringLiteral("Gift%1").arg(id)},
            {"sendPrice", 10},       {"catalogId", 1},
            {"catalogName", "热门"}, {"quantity", quantity}};
}

QVariantMap giftList(double version, const QVariantList& gifts, bool withUrls = true)
{
    QVariantMap frame{{"MsgTag", T::kGiftList}, {"giftVersion", version}, {"giftList", gifts}};
    if (withUrls)
        frame.insert("giftListResourceURL", urls());
    return frame;
}

QVariantMap given(int price, int count, int roomId = 100101)
{
    return {{"MsgTag", T::kGift}, {"roomId", roomId},   {"giftId", 12},
            {"sendPrice", price}, {"giftCount", count}, {"sNickname", "Fan"}};
}

// What the gifts post for the chat, the red packets, the bar and the room, as text.
class RecordingPosts : public QObject {
public:
    QStringList calls;

    void listen(RoomEvents& events)
    {
        events.gifts.giftLine.subscribe(
            this, [this](const QVariantMap&, const QString& icon) { calls << "giftLine " + icon; });
        events.gifts.awardLine.subscribe(this, [this](const QVariantMap&) { calls << QStringLiteral("awardLine"); });
        events.gifts.luckyStarLine.subscribe(
            this, [this](const QVariantMap&, const QString& icon) { calls << "luckyStarLine " + icon; });
        events.gifts.luckyBagTaken.subscribe(this, [this](int id) { calls << QStringLiteral("luckyBag %1").arg(id); });
        events.gifts.giftPanelClosed.subscribe(this, [this] { calls << QStringLiteral("close"); });
        events.gifts.exclusiveGiftPageAsked.subscribe(
            this, [this](int code) { calls << QStringLiteral("refusalPage %1").arg(code); });
    }
};

// A player that shows nothing and holds its worker until it is stopped.
class HoldingPlayer : public GiftAnimView {
public:
    using GiftAnimView::GiftAnimView;
    void runAnimSync() override { waitOnWorker(3'600'000); }
};

} // namespace

class RoomGiftsTest : public RoomFeatureTest<RoomGifts> {
protected:
    void SetUp() override
    {
        RoomFeatureTest::SetUp();
        UserDefaults::standardUserDefaults().removeObjectForKey("giftVersion");
        UserDefaults::standardUserDefaults().removeObjectForKey("giftAnimationDisabled");
        UserDefaults::standardUserDefaults().removeObjectForKey("flyAnimationDisabled");
    }
    void TearDown() override
    {
        if (feature)
            feature->player().stop(true);
        RoomFeatureTest::TearDown();
    }

    // The feature attached and the room joined; the animations are recorded, not played.
    void attach()
    {
        openScreen(room->screen());
        feature = std::make_unique<RoomGifts>();
        host.listen(room->events());
        feature->player().setFactory([this](QWidget*, std::shared_ptr<GiftMsgInfo> gift) {
            host.calls << QStringLiteral("animate %1 x%2").arg(gift->giftInfo->giftId).arg(gift->count);
            return std::shared_ptr<GiftAnimView>();
        });
        feature->attach(*room);
        room->state().watch(&watcher, RoomState::Area::Gifts, [this] { ++marks; });
        room->join();
        waitFor([&] { return room->isConnected(); });
        settle(0);
    }
    // Frames in, and every gift they queued taken by the player.
    void pushAndPlay(const QList<QVariantMap>& frames)
    {
        push(frames);
        waitFor([&] { return feature->player().giftQueue().operationCount() == 0; });
        settle(0);
    }
    // The panel's first gift button once its picture was asked for, selected.
    GiftButton* selectFirstGift()
    {
        LuvoRoomGiftPanel* panel = feature->panel();
        waitFor([&] { return !panel->giftButtons().isEmpty() && panel->giftButtons().first()->info(); });
        GiftButton* button = panel->giftButtons().first();
        panel->onSingleGiftBtnClicked(button);
        return button;
    }
    Button* stockTab() const
    {
        for (Button* tab : feature->panel()->tabs())
            if (viewTag(tab) == RoomGifts::kStoreCatalogId)
                return tab;
        return nullptr;
    }

    RecordingPosts host;
    QObject watcher;
    int marks = 0;
};

TEST_F(RoomGiftsTest, GiftListIsKeptByVersion)
{
    attach();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    RoomState& state = room->state();
    struct Row {
        const char* name;
        QVariantMap frame;
        bool emptyFirst;
        bool shown; // the state's gifts area marked, the panel refilled
        QList<int> ids;
        double stored;
    };
    const Row rows[] = {
        {"version 0", giftList(0, {gift(1)}), false, false, {}, 0},
        {"new version", giftList(5, {gift(12), gift(0)}), false, true, {12, 0}, 5},
        {"same version, list in memory", giftList(5, {gift(99)}), false, true, {12, 0}, 5},
        {"same version, list emptied", giftList(5, {gift(99)}), true, true, {12, 0}, 5},
        {"new version, empty list", giftList(6, {}), false, false, {12, 0}, 5},
        {"new version, no URL parts", giftList(6, {gift(3)}, false), false, false, {12, 0}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.emptyFirst)
            state.giftArray.clear();
        const int before = marks;
        push({row.frame});
        EXPECT_EQ(marks > before, row.shown);
        QList<int> ids;
        for (const auto& g : state.giftArray)
            ids << g->giftId;
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(defaults.doubleForKey("giftVersion"), row.stored);
    }
    // The addresses are built once and stored full; id 0 is a gift like any other; the panel shows
    // the list's catalogue and, in a normal room, the stock.
    ASSERT_EQ(state.giftArray.size(), 2);
    EXPECT_EQ(state.giftArray[0]->iphoneIcon, kCdn + "iphoneIcon/12.png");
    EXPECT_EQ(state.giftArray[0]->iphoneSmallIcon, kCdn + "iphoneSmallIcon/12_s.png");
    EXPECT_EQ(state.giftArray[1]->iphoneZip, kCdn + "iphoneZip/0.png");
    ASSERT_NE(feature->existingPanel(), nullptr);
    EXPECT_EQ(feature->panel()->tabs().size(), 2);
    EXPECT_NE(stockTab(), nullptr);
}

TEST_F(RoomGiftsTest, GivenGiftsWriteTheirLineAndAnimateFrom1000Coins)
{
    attach();
    push({giftList(5, {gift(12)})});
    struct Row {
        const char* name;
        QVariantMap frame;
        QStringList calls;
    };
    const QString remote = "giftLine " + kCdn + "iphoneSmallIcon/12_s.png";
    const Row rows[] = {
        {"100 x 10", given(100, 10), {remote, "animate 12 x10"}},
        {"999 x 1", given(999, 1), {remote}},
        {"333 x 3", given(333, 3), {remote}},
        // 32-bit, the product would wrap to a negative number.
        {"2^31-1 x 2", given(2147483647, 2), {remote, "animate 12 x2"}},
        {"another room", given(100, 10, 100102), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.calls.clear();
        pushAndPlay({row.frame});
        EXPECT_EQ(host.calls, row.calls);
    }
    // A cached icon is used; with animations off only the line is written; while the camera shows
    // the gift is dropped.
    room->giftIconFile = "/cache/12_s.png";
    feature->player().setDropping(true);
    host.calls.clear();
    pushAndPlay({given(100, 10)});
    EXPECT_EQ(host.calls, QStringList{"giftLine /cache/12_s.png"});
    feature->player().setDropping(false);
    UserDefaults::standardUserDefaults().setBoolForKey(true, "giftAnimationDisabled");
    host.calls.clear();
    pushAndPlay({given(100, 10)});
    EXPECT_EQ(host.calls, QStringList{"giftLine /cache/12_s.png"});
}

TEST_F(RoomGiftsTest, StockTabFollowsTheStockFrames)
{
    attach();
    push({giftList(5, {gift(12)})});
    const QVariantMap stock{{"MsgTag", T::kStoreGiftList}, {"giftList", QVariantList{gift(4, 2), gift(5, 0)}}};
    const QVariantMap countZero{{"MsgTag", T::kStoreGiftCount}, {"giftId", 4}, {"quantity", 0}};
    push({stock, countZero});
    EXPECT_TRUE(room->state().storeGiftArray.isEmpty()) << "the tab is not showing";

    // Choosing the tab asks the server for the stock.
    feature->panel()->onGiftCatalogBtnClicked(stockTab());
    EXPECT_TRUE(feature->storeGiftTabSelected());
    waitFor([&] { return !sentFrames(T::kStoreGiftList).isEmpty(); });
    push({stock});
    RoomState& state = room->state();
    ASSERT_EQ(state.storeGiftArray.size(), 1) << "a gift the user holds none of is left out";
    EXPECT_EQ(state.storeGiftArray[0]->catalogId, RoomGifts::kStoreCatalogId);
    EXPECT_EQ(feature->panel()->giftButtons().size(), 1);

    const int before = marks;
    push({QVariantMap{{"MsgTag", T::kStoreGiftCount}, {"giftId", 4}, {"quantity", 7}}});
    EXPECT_EQ(state.storeGiftArray[0]->quantity, 7);
    EXPECT_EQ(feature->panel()->giftButtons().size(), 1);
    push({countZero});
    EXPECT_TRUE(state.storeGiftArray.isEmpty());
    EXPECT_TRUE(feature->panel()->giftButtons().isEmpty());
    EXPECT_EQ(feature->panel()->selectedGift(), nullptr);
    EXPECT_EQ(marks, before + 2);
}

TEST_F(RoomGiftsTest, ShortfallAndRefusalDialogs)
{
    attach();
    push({giftList(5, {gift(12)})});
    selectFirstGift();
    const QVariantMap shortfall{{"MsgTag", T::kStoreGiftFailed}, {"giftName", "Rose"}, {"unit", "朵"}, {"quantity", 3}};
    push({shortfall, shortfall});
    ASSERT_EQ(room->notices.size(), 1) << "one dialog";
    EXPECT_TRUE(room->notices[0].startsWith(QStringLiteral("%1 ").arg(RoomGifts::kNoticeModeStoreGift)));
    EXPECT_TRUE(room->notices[0].contains("Rose"));
    // Its confirm sends what the stock holds of the selected gift, to the host.
    EXPECT_EQ(feature->noticeConfirmed(RoomGifts::kNoticeModeStoreGift), RoomFeature::NoticeReply::Done);
    waitFor([&] { return !sentFrames(T::kGift).isEmpty(); });
    const QVariantMap sent = sentFrames(T::kGift).constLast();
    EXPECT_EQ(sent.value("dUserId").toInt(), kRoom);
    EXPECT_EQ(sent.value("giftId").toInt(), 12);
    EXPECT_EQ(sent.value("storeHouseCount").toInt(), 3);

    struct Row {
        int tag;
        const char* content;
    };
    const Row rows[] = {
        {5, "QQhuiyuan gift"}, {8, "Above zhifu gift"}, {10, "Four numbers Gifts"}, {11, "New to send this gift"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        room->notices.clear();
        host.calls.clear();
        push({QVariantMap{{"MsgTag", row.tag}}});
        EXPECT_EQ(
            room->notices,
            QStringList{
                QStringLiteral("%1 %2").arg(RoomGifts::kNoticeModeExclusiveGift).arg(localizedString(row.content))});
        EXPECT_EQ(feature->noticeConfirmed(RoomGifts::kNoticeModeExclusiveGift), RoomFeature::NoticeReply::Done);
        // (The server's own gift frame for the stock gift may come in meanwhile.)
        EXPECT_EQ(host.calls.filter("refusalPage"), QStringList{QStringLiteral("refusalPage %1").arg(row.tag - 4)});
    }
    EXPECT_EQ(feature->noticeConfirmed(3), RoomFeature::NoticeReply::NotMine);
}

TEST_F(RoomGiftsTest, AwardsAndTheLuckyStar)
{
    attach();
    push({giftList(5, {gift(12)})});
    host.calls.clear();
    const QVariantMap winner{{"nickname", "Lucky"}};
    pushAndPlay(
        {{{"MsgTag", T::kAward}, {"playFlash", 0}, {"userInfo", winner}},
         {{"MsgTag", T::kAward}, {"playFlash", 1}, {"userInfo", winner}},
         {{"MsgTag", T::kLuckyStarAward}, {"modType", 211}, {"giftId", 12}},
         {{"MsgTag", T::kLuckyStarAward}, {"modType", 211}, {"giftId", 12}, {"userId", 9}, {"nickName", "Lucky"}},
         {{"MsgTag", 10010271}, {"modType", 211}}});
    EXPECT_EQ(host.calls, (QStringList{"awardLine", "awardLine", "luckyBag 12", "luckyBag 12",
                                       "luckyStarLine " + kCdn + "iphoneSmallIcon/12_s.png", "animate 12 x1"}));
    // The one banner runs across the stage, on its layer of lines.
    QWidget* lines = room->slot(RoomContext::Slot::StageLines);
    waitFor([&] { return lines->findChild<MovingAwardView*>() != nullptr; });
    EXPECT_EQ(lines->findChildren<MovingAwardView*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(RoomGiftsTest, PanelSendsToTheChosenTargetAndShowsTheBalance)
{
    room->user->money = 1234567;
    attach();
    push({giftList(5, {gift(12), gift(13)})});
    LuvoRoomGiftPanel* panel = feature->panel();
    EXPECT_EQ(panel->moneyLabel()->text(), "1,234,567");
    // Without a selection: a toast, nothing sent.
    panel->onSendGiftBtnClicked();
    EXPECT_EQ(room->toasts, QStringList{localizedString("Please select gifts")});

    feature->addUserToGiftList(9, "Nine");
    selectFirstGift();
    panel->setGiftCount(5);
    panel->onSendGiftBtnClicked();
    waitFor([&] { return !sentFrames(T::kGift).isEmpty(); });
    const QVariantMap sent = sentFrames(T::kGift).constLast();
    EXPECT_EQ(sent.value("dUserId").toInt(), 9);
    EXPECT_EQ(sent.value("giftId").toInt(), 12);
    EXPECT_EQ(sent.value("giftCount").toInt(), 5);

    // A new balance from the server reaches the panel.
    room->user->money = 99;
    room->state().markChanged(RoomState::Area::Balance);
    EXPECT_EQ(panel->moneyLabel()->text(), "99");

    // A guest's send asks for a login and closes the panel.
    room->user.reset();
    host.calls.clear();
    panel->onSendGiftBtnClicked();
    EXPECT_EQ(room->loginPrompts, 1);
    EXPECT_EQ(host.calls.filter("close"), QStringList{"close"});
}

TEST_F(RoomGiftsTest, PanelListsChooseTheCountAndTheRecipient)
{
    attach();
    RoomState& state = room->state();
    state.giftToArray.clear();
    feature->addUserToGiftList(kRoom, "Host"); // as the host's record leaves it
    feature->addUserToGiftList(20001, "Lily");
    feature->addUserToGiftList(kRoom, "Host"); // listed once, chosen again
    EXPECT_EQ(state.giftToArray.size(), 2);
    EXPECT_EQ(feature->giftTargetUserId(), kRoom);

    // The count: twelve rows from 1 to 3344; a row past them changes nothing.
    feature->onGiftCountBtnClicked();
    ASSERT_EQ(room->lists.size(), 1);
    EXPECT_TRUE(room->lists[0].startsWith("list 2: 1 , 5 , ")) << room->lists[0].toStdString();
    EXPECT_TRUE(room->lists[0].endsWith(", 3344 (生生世世)")) << room->lists[0].toStdString();
    EXPECT_EQ(feature->giftCount(), 1);
    feature->giftListItemChosen(RoomGifts::kListGiftCount, 11);
    EXPECT_EQ(feature->giftCount(), 3344);
    feature->giftListItemChosen(RoomGifts::kListGiftCount, 12);
    EXPECT_EQ(feature->giftCount(), 3344);
    EXPECT_EQ(feature->panel()->giftCount(), 3344);

    // The recipient: the state's list; the chosen one is named on the panel and gets the gifts.
    room->lists.clear();
    feature->onGiftTargetBtnClicked();
    EXPECT_EQ(room->lists, QStringList{"list 3: Host, Lily"});
    feature->giftListItemChosen(RoomGifts::kListGiftTarget, 1);
    EXPECT_EQ(feature->giftTargetName(), "Lily");
    EXPECT_EQ(feature->giftTargetUserId(), 20001);
    feature->giftListItemChosen(RoomGifts::kListGiftTarget, 2);
    EXPECT_EQ(feature->giftTargetUserId(), 20001);

    // A host record names the host on the panel; the chosen row stays.
    state.nickName = "Host";
    state.markChanged(RoomState::Area::Host);
    EXPECT_EQ(feature->giftTargetName(), "Host");
    EXPECT_EQ(feature->giftTargetUserId(), 20001);
}

// The player the normal room and the HD viewer share: one gift at a time, what waits is dropped
// when the screen goes, and the playing gift lets its worker go at once.
TEST_F(RoomGiftsTest, PlayerPlaysOneAtATimeAndLetsItsWorkerGo)
{
    openScreen(room->screen());
    QWidget* stage = room->slot(RoomContext::Slot::Stage);
    auto player = std::make_unique<RoomGiftPlayer>();
    player->setViews([stage] { return stage; }, [] { return nullptr; });
    QList<int> started;
    player->setFactory([&](QWidget* parent, std::shared_ptr<GiftMsgInfo> gift) {
        EXPECT_EQ(parent, stage);
        started << gift->giftInfo->giftId;
        return std::make_shared<HoldingPlayer>(parent, gift);
    });
    for (int id : {1, 2, 3}) {
        auto message = std::make_shared<GiftMsgInfo>();
        message->giftInfo = std::make_shared<GiftInfo>();
        message->giftInfo->giftId = id;
        message->count = 1;
        player->queueGift(message);
    }
    waitFor([&] { return player->playing() != nullptr && WorkerSleep::sleepingWorkerCount() == 1; });
    EXPECT_EQ(started, QList<int>{1});
    // Stopping (a reconnection) ends the playing gift and drops the waiting ones.
    player->stop(false);
    waitFor([&] { return player->giftQueue().operationCount() == 0; });
    EXPECT_EQ(started, QList<int>{1});
    // Once more, then the screen goes while a gift plays.
    auto message = std::make_shared<GiftMsgInfo>();
    message->giftInfo = std::make_shared<GiftInfo>();
    message->giftInfo->giftId = 4;
    player->queueGift(message);
    waitFor([&] { return player->playing() != nullptr && WorkerSleep::sleepingWorkerCount() == 1; });
    player.reset();
    EXPECT_EQ(WorkerSleep::sleepingWorkerCount(), 0);
    EXPECT_EQ(started, (QList<int>{1, 4}));
}
