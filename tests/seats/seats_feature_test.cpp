// The seats feature on its own: attached to a fake room context whose channel is the real room
// channel on the devserver's room hub and seat service, without the room screen, its chat pages or
// a browser. The strip's tabs and tiles, the lists' frames and the balance asks, a seat bid, what a
// spot's car lookup leads to (the car shop opened through the room), a guest's taps and a parked
// car's card.
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomSeats/LuvoCarCardView.h"
#include "Luvo/RoomSeats/LuvoCarChooserView.h"
#include "Luvo/RoomSeats/LuvoSofaAndParkButton.h"
#include "Luvo/RoomSeats/LuvoTACarViewController.h"
#include "Luvo/RoomSeats/RoomSeats.h"

#include "devserver/areas/seat_handlers.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"
#include "tests/support/room_feature_test.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

using luvo::devserver::kFuncTACar;

QJsonObject seat(int count, int userId = 0)
{
    QJsonObject holder;
    if (userId != 0)
        holder = {{"userId", userId}, {"nickname", QStringLiteral("holder%1").arg(userId)}, {"gender", 1}};
    return {{"count", count}, {"userInfo", holder}};
}

QJsonObject spot(int position, int parkPrice, bool taken, int userId = 0)
{
    QJsonObject entry{{"position", position}, {"state", taken ? 1 : 0}, {"parkPrice", parkPrice}};
    if (taken) {
        entry.insert("userId", userId);
        entry.insert("nickname", QStringLiteral("driver%1").arg(userId));
        entry.insert("carName", QStringLiteral("Roadster"));
        entry.insert("ucId", 77);
    }
    return entry;
}

QJsonArray cars(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"ucId", 600 + i},
                                {"name", "Coupe"},
                                {"photo", ""},
                                {"icon", ""},
                                {"origPrice", 100},
                                {"nowPrice", 90},
                                {"leftTime", 86'400'000}});
    return list;
}

} // namespace

class SeatsFeatureTest : public RoomFeatureTest<RoomSeats> {
protected:
    void SetUp() override
    {
        RoomFeatureTest::SetUp();
        seats.install(server->server());
    }

    // Opens the slots in the window, attaches the feature, joins and waits for both lists.
    void attach()
    {
        openScreen(room->screen());
        feature = std::make_unique<RoomSeats>();
        QObject::connect(feature.get(), &RoomSeats::tabSelected, [this](bool info) { tabs << info; });
        feature->attach(*room);
        room->join();
        waitFor([&] { return !room->state().seating.seats.isEmpty() && !room->state().seating.parking.isEmpty(); });
        settle(0);
    }
    QList<QVariantMap> sent(int msgTag) const { return sentFrames(msgTag); }
    LuvoSofaAndParkButton* tile(const QString& name) const
    {
        return feature->spotView()->findChild<LuvoSofaAndParkButton*>(name);
    }
    int tiles() const { return int(subviews(feature->spotView()).size()); }
    // Taps spot `index`'s bid button and waits for the car lookup to end.
    void bidOnSpot(int index)
    {
        tap("chooseParkButton");
        const qsizetype asked = server->server().requestsForFunc(kFuncTACar).size();
        Touch::tap(tile(QStringLiteral("spotTile%1").arg(index))->button());
        waitFor([&] { return server->server().requestsForFunc(kFuncTACar).size() > asked && !room->loading; });
        settle();
    }

    luvo::devserver::SeatService seats;
    QList<bool> tabs;
};

TEST_F(SeatsFeatureTest, TheStripShowsTheChosenListsTilesAndFollowsTheirFrames)
{
    seats.setSeats(kRoom, {seat(3, 901), seat(0), seat(0)});
    seats.setSpots(kRoom, {spot(1, 100, false), spot(2, 300, true, 902)});
    attach();
    EXPECT_EQ(tabs, QList<bool>{true}); // the host's information first
    EXPECT_TRUE(feature->chooseInfoButton()->isSelected());
    EXPECT_EQ(tiles(), 0);
    // On the stage's bottom edge while it shows, below the stage otherwise.
    const qreal stripHeight = viewFrame(feature->sofaAndParkView()).height();
    EXPECT_EQ(feature->stripTop(true), FakeRoomContext::kStageHeight - stripHeight);
    EXPECT_EQ(feature->stripTop(false), std::nullopt);
    feature->placeStrip(false);
    EXPECT_TRUE(isViewHidden(feature->sofaAndParkView()));
    feature->placeStrip(true);
    EXPECT_FALSE(isViewHidden(feature->sofaAndParkView()));

    tap("chooseSofaButton");
    EXPECT_EQ(tiles(), 3);
    EXPECT_EQ(tile("seatTile0")->nameLabel()->text(), "holder901");
    push({{{"MsgTag", RoomMsgTag::kSeat}, {"seatList", QVariantList{seat(4, 903).toVariantMap()}}}});
    EXPECT_EQ(tiles(), 1); // a change rebuilds the tiles that show
    tap("chooseParkButton");
    EXPECT_EQ(tiles(), 2);
    EXPECT_EQ(tile("spotTile1")->nameLabel()->text(), "driver902");
    screenshot("room", "seats_feature_park_tab");
    tap("chooseInfoButton");
    EXPECT_EQ(tiles(), 0);
    EXPECT_TRUE(isViewHidden(feature->spotView()));
    EXPECT_EQ(tabs, (QList<bool>{true, false, false, true}));
    EXPECT_EQ(room->actions, QList<int>{66});
}

TEST_F(SeatsFeatureTest, SeatsAndParkingAskForTheBalanceOnce)
{
    attach();
    const auto seatOf = [](int holder, std::optional<int> seatIndex = std::nullopt) {
        QVariantMap s{{"price", 100}, {"userInfo", QVariantMap{{"userId", holder}}}};
        if (seatIndex)
            s.insert("seatIndex", *seatIndex);
        return QVariant(s);
    };
    const int asked = int(sent(RoomMsgTag::kReflashMoney).size());
    push({{{"MsgTag", RoomMsgTag::kSeatList}, {"seatList", QVariantList{seatOf(3, 5), seatOf(4)}}}});
    RoomState& h = room->state();
    ASSERT_EQ(h.seating.seats.size(), 2);
    EXPECT_EQ(h.seating.seats[0]->seatIndex, 5); // the object's own index wins in the list
    EXPECT_EQ(h.seating.seats[1]->seatIndex, 1);
    EXPECT_EQ(h.seating.seats[0]->seatUserInfo->userId, 3);

    push({{{"MsgTag", RoomMsgTag::kSeat}, {"seatList", QVariantList{seatOf(kMe, 5), seatOf(kMe), seatOf(0)}}}});
    EXPECT_EQ(h.seating.seats[0]->seatIndex, 0);                                  // the position wins in a change
    waitFor([&] { return sent(RoomMsgTag::kReflashMoney).size() == asked + 1; }); // one for two seats

    const auto spotOf = [](int position, int userId) {
        return QVariantMap{{"MsgTag", RoomMsgTag::kParkChange},
                           {"position", position},
                           {"userId", userId},
                           {"carName", QStringLiteral("car%1").arg(position)}};
    };
    QVariantMap list{{"MsgTag", RoomMsgTag::kParkList},
                     {"ParkList", QVariantList{QVariantMap{{"position", 1}}, QVariantMap{{"position", 2}},
                                               QVariantMap{{"position", 3}}}}};
    push({list, spotOf(0, kMe), spotOf(4, kMe), spotOf(1, 44)});
    ASSERT_EQ(h.seating.parking.size(), 3); // out-of-range places are ignored
    EXPECT_EQ(h.seating.parking[0]->userId, 44);
    push({spotOf(3, kMe)});
    waitFor([&] { return sent(RoomMsgTag::kReflashMoney).size() == asked + 2; });

    // A guest is never taken for the holder of an empty seat.
    room->user = nullptr;
    push({{{"MsgTag", RoomMsgTag::kSeat}, {"seatList", QVariantList{seatOf(0), seatOf(0)}}}});
    settle(100);
    EXPECT_EQ(sent(RoomMsgTag::kReflashMoney).size(), asked + 2);
}

TEST_F(SeatsFeatureTest, ASeatBidGoesOutAboveTheHoldersCount)
{
    seats.setSeats(kRoom, {seat(3, 901)});
    seats.wallet().setBalance(kMe, 100'000);
    attach();
    tap("chooseSofaButton");
    Touch::tap(tile("seatTile0")->button());
    ASSERT_EQ(room->dialogMode, RoomSeats::kNoticeModeSeat);
    tap("bidPriceButton"); // one unit more than the lowest
    EXPECT_EQ(feature->spotCount(), 5);
    EXPECT_EQ(feature->noticeConfirmed(RoomSeats::kNoticeModeSeat), RoomFeature::NoticeReply::Done);
    waitFor([&] { return sent(RoomMsgTag::kSeat).size() == 1; });
    EXPECT_EQ(sent(RoomMsgTag::kSeat).value(0).value("count").toInt(), 5);
    // The won seat comes back as the new list.
    waitFor([&] {
        const auto& list = room->state().seating.seats;
        return !list.isEmpty() && list.first()->seatUserInfo->userId == kMe;
    });
    EXPECT_EQ(feature->noticeConfirmed(5), RoomFeature::NoticeReply::NotMine); // the room's live notice
}

// What a spot's bid leads to, by the user's cars and the spot.
TEST_F(SeatsFeatureTest, ASpotsCarLookupDecidesWhatFollows)
{
    struct Row {
        const char* name;
        int cars;
        bool taken;
        int dialog;     // the dialog's mode, -1 none
        bool buyOffer;  // the plain notice offering a car
        int parkFrames; // park frames sent at once
    };
    const Row rows[] = {
        {"no car", 0, false, -1, true, 0},
        {"one car, free spot", 1, false, -1, false, 1},
        {"one car, taken spot", 1, true, RoomSeats::kNoticeModePark, false, 0},
        {"two cars", 2, false, RoomSeats::kNoticeModeChooseCar, false, 0},
        {"two cars, taken spot", 2, true, RoomSeats::kNoticeModeChooseCar, false, 0},
    };
    seats.wallet().setBalance(kMe, 100'000);
    seats.setSpots(kRoom, {spot(1, 100, false)});
    attach();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seats.setCars(kMe, cars(row.cars));
        push({{{"MsgTag", RoomMsgTag::kParkList},
               {"ParkList", QVariantList{spot(1, 100, row.taken, 902).toVariantMap()}}}});
        delete room->dialog.data();
        room->dialogMode = -1;
        room->notices.clear();
        const qsizetype parked = sent(RoomMsgTag::kPark).size();
        bidOnSpot(0);
        EXPECT_EQ(room->dialogMode, row.dialog);
        EXPECT_EQ(room->notices.size(), row.buyOffer ? 1 : 0);
        if (row.buyOffer) {
            EXPECT_TRUE(room->notices.value(0).startsWith(QStringLiteral("%1 ").arg(RoomSeats::kNoticeModeBuyCar)));
            // Its confirm opens the car shop through the room, which holds the web page.
            EXPECT_EQ(feature->noticeConfirmed(RoomSeats::kNoticeModeBuyCar), RoomFeature::NoticeReply::Done);
            ASSERT_EQ(room->webPages.size(), 1);
            EXPECT_TRUE(room->webPages[0].startsWith(localizedString("商城") + " "));
            EXPECT_TRUE(room->webPages[0].endsWith(QStringLiteral("/shop/car/?referrerId=%1").arg(kRoom)));
        }
        if (row.parkFrames)
            waitFor([&] { return sent(RoomMsgTag::kPark).size() == parked + row.parkFrames; });
        if (row.dialog != RoomSeats::kNoticeModeChooseCar)
            continue;
        EXPECT_NE(qobject_cast<LuvoCarChooserView*>(room->dialog.data()), nullptr);
        EXPECT_EQ(feature->parkCarId(), 600);
        if (row.taken) { // the bid dialog takes the chooser's place
            EXPECT_EQ(feature->noticeConfirmed(row.dialog), RoomFeature::NoticeReply::Replaced);
            EXPECT_EQ(room->dialogMode, RoomSeats::kNoticeModePark);
        } else {
            EXPECT_EQ(feature->noticeConfirmed(row.dialog), RoomFeature::NoticeReply::Done);
            waitFor([&] { return sent(RoomMsgTag::kPark).size() == parked + 1; });
            EXPECT_EQ(sent(RoomMsgTag::kPark).last().value("ucId").toInt(), 600);
        }
    }
}

TEST_F(SeatsFeatureTest, AGuestsTapOnlyTogglesTheBar)
{
    room->user = nullptr;
    attach();
    tap("chooseSofaButton");
    Touch::tap(tile("seatTile0")->button());
    tap("chooseParkButton");
    Touch::tap(tile("spotTile0")->button());
    settle();
    EXPECT_EQ(room->barToggles, 2);
    EXPECT_EQ(room->dialogMode, -1);
    EXPECT_TRUE(server->server().requestsForFunc(kFuncTACar).isEmpty());
}

TEST_F(SeatsFeatureTest, AParkedCarsCardOpensTheDriversCars)
{
    seats.setSpots(kRoom, {spot(1, 100, false), spot(2, 300, true, 902)});
    attach();
    tap("chooseParkButton");
    Touch::tap(tile("spotTile1"));
    ASSERT_EQ(room->dialogMode, RoomSeats::kNoticeModeParkedCar);
    EXPECT_NE(qobject_cast<LuvoCarCardView*>(room->dialog.data()), nullptr);
    EXPECT_EQ(feature->parkIndex(), 1);
    screenshot("room", "seats_feature_car_card");
    EXPECT_EQ(feature->noticeConfirmed(RoomSeats::kNoticeModeParkedCar), RoomFeature::NoticeReply::Done);
    settle();
    auto* cars = qobject_cast<LuvoTACarViewController*>(room->screen()->navigationController()->topViewController());
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->userId(), 902);
}
