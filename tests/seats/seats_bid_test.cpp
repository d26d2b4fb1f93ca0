// The seat area through the window: the tiles of both tabs and the bids they lead to, against the
// devserver's seat service.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomSeats/LuvoSofaAndParkButton.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/touch.h"
#include "tests/seats/seats_fixture.h"

namespace {

LuvoSofaAndParkButton* tile(VideoChatViewController* room, const QString& name)
{
    return room->seats()->spotView()->findChild<LuvoSofaAndParkButton*>(name);
}

Button* priceButton(LuvoNoticeView* notice)
{
    return notice->contentView()->findChild<Button*>(QStringLiteral("bidPriceButton"));
}

} // namespace

TEST_F(SeatsTest, TilesOfEachStyle)
{
    struct Row {
        int style;
        bool avatar, car, free;
        const char* title;
        QColor titleColour;
    };
    const QColor blue(96, 184, 234), orange(255, 196, 36);
    const Row rows[] = {
        {0, false, false, false, "抢座", blue},  {1, true, false, false, "抢座", orange},
        {2, false, false, true, "抢车位", blue}, {3, false, true, false, "抢车位", orange},
        {4, false, false, false, "", QColor()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        LuvoSofaAndParkButton tile(row.style);
        EXPECT_EQ(tile.avaterImageView() != nullptr, row.avatar);
        EXPECT_EQ(tile.carImageView() != nullptr, row.car);
        EXPECT_EQ(tile.findChild<Label*>(QStringLiteral("freeLabel")) != nullptr, row.free);
        EXPECT_EQ(tile.button()->titleForState(), QString::fromUtf8(row.title));
        EXPECT_EQ(viewFrame(tile.button()), QRectF(15, 90, 50, 22));
        EXPECT_EQ(viewFrame(tile.nameLabel()), QRectF(0, 72, 80, 15));
        if (row.titleColour.isValid()) {
            EXPECT_EQ(tile.button()->titleColorForState(), row.titleColour);
        }
        if (row.avatar) {
            EXPECT_EQ(viewFrame(tile.avaterImageView()), QRectF(10, 10, 55, 55));
            EXPECT_EQ(ViewLayer::of(tile.avaterImageView())->cornerRadius(), 28);
            EXPECT_TRUE(clipsToBounds(tile.avaterImageView()));
        }
    }
}

TEST_F(SeatsTest, BothTabsLayTheirListsInQuarterWidthTiles)
{
    seats.setSeats(kRoom, {seat(3, 200002), seat(0), seat(2, 200003, 1), seat(0), seat(0), seat(1, 200001)});
    seats.setSpots(kRoom, {spot(1, 300, true, 200002), spot(2, 250, false), spot(3, 100, false)});
    enterWithLists();
    EXPECT_TRUE(room->seats()->chooseInfoButton()->isSelected());
    EXPECT_TRUE(isViewHidden(room->seats()->spotView()));
    EXPECT_TRUE(subviews(room->seats()->spotView()).isEmpty());

    tap("chooseSofaButton");
    settle();
    ASSERT_TRUE(room->seats()->isSofaTabSelected());
    ASSERT_EQ(subviews(room->seats()->spotView()).size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(viewFrame(tile(room, QStringLiteral("seatTile%1").arg(i))), QRectF(80 * i, 0, 80, 116)) << i;
    EXPECT_EQ(tile(room, "seatTile0")->spotStyle(), LuvoSofaAndParkButton::Seat);
    EXPECT_EQ(tile(room, "seatTile0")->nameLabel()->text(), "holder200002");
    EXPECT_EQ(tile(room, "seatTile1")->spotStyle(), LuvoSofaAndParkButton::EmptySeat);
    // A mystery holder shows the mystery head, whatever the portrait.
    EXPECT_NE(tile(room, "seatTile2")->avaterImageView()->image(), nullptr);
    paintedScreenshot("seats", "sofa-tab");

    showStrip();
    tap("chooseParkButton");
    settle();
    ASSERT_EQ(subviews(room->seats()->spotView()).size(), 3);
    EXPECT_EQ(tile(room, "spotTile0")->spotStyle(), LuvoSofaAndParkButton::Spot);
    EXPECT_EQ(tile(room, "spotTile0")->nameLabel()->text(), "driver200002");
    EXPECT_EQ(tile(room, "spotTile1")->spotStyle(), LuvoSofaAndParkButton::FreeSpot);
    paintedScreenshot("seats", "park-tab");

    // A change frame for the shown tab rebuilds it; the other tab's only updates its list.
    QJsonObject change = spot(3, 400, true, 200001);
    change.insert("MsgTag", RoomMsgTag::kParkChange);
    push(room, {change.toVariantMap(),
                QJsonObject{{"MsgTag", RoomMsgTag::kSeatList}, {"seatList", QJsonArray{seat(0)}}}.toVariantMap()});
    EXPECT_EQ(tile(room, "spotTile2")->spotStyle(), LuvoSofaAndParkButton::Spot);
    EXPECT_EQ(room->roomState().seating.seats.size(), 1);

    showStrip();
    tap("chooseInfoButton");
    settle();
    EXPECT_TRUE(isViewHidden(room->seats()->spotView()));
    EXPECT_TRUE(subviews(room->seats()->spotView()).isEmpty());
    EXPECT_FALSE(isViewHidden(room->userInfoView()));
}

TEST_F(SeatsTest, SeatBidRaisesByUnitsAndSendsTheListPosition)
{
    seats.setSeats(kRoom, {seat(0), seat(1, 200002), seat(3, 200002), seat(0)});
    enterWithLists();
    tap("chooseSofaButton");
    settle();
    Touch::tap(tile(room, "seatTile2")->button());
    settle();
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->noticeMode(), RoomSeats::kNoticeModeSeat);
    EXPECT_EQ(noticeTexts().value(0), "沙发最低出价：400秀币");
    EXPECT_EQ(priceButton(notice())->titleForState(), "400秀币");
    Touch::tap(priceButton(notice()));
    Touch::tap(priceButton(notice()));
    settle();
    EXPECT_EQ(priceButton(notice())->titleForState(), "600秀币");
    paintedScreenshot("seats", "bid-dialog");

    confirmNotice();
    waitFor([&] { return !sentFrames(RoomMsgTag::kSeat).isEmpty(); });
    const QVariantMap bid = sentFrames(RoomMsgTag::kSeat).value(0);
    EXPECT_EQ(bid.value("seatIndex").toInt(), 2);
    EXPECT_EQ(bid.value("count").toInt(), 6);
    EXPECT_EQ(room->noticeView(), nullptr);
    // The server's new list names the user as a holder: the balance is asked for, once.
    waitFor([&] { return !sentFrames(RoomMsgTag::kReflashMoney).isEmpty(); });
    waitFor([&] { return room->roomState().seating.seats.value(2)->seatUserInfo->userId == kViewer; });
    settle();
    EXPECT_EQ(sentFrames(RoomMsgTag::kReflashMoney).size(), 1);
    EXPECT_EQ(seats.wallet().balance(kViewer), 50000 - 600);
}

TEST_F(SeatsTest, ASeatListHoldingTheUserTwiceAsksTheBalanceOnce)
{
    enterWithLists();
    push(room, {QJsonObject{{"MsgTag", RoomMsgTag::kSeat},
                            {"seatList", QJsonArray{seat(2, kViewer), seat(1, kViewer), seat(1, 0)}}}
                    .toVariantMap()});
    waitFor([&] { return !sentFrames(RoomMsgTag::kReflashMoney).isEmpty(); });
    push(room, {}); // anything more would have been sent by now
    EXPECT_EQ(sentFrames(RoomMsgTag::kReflashMoney).size(), 1);
}

struct SpotBid {
    const char* name;
    int parkPrice;
    bool taken;
    bool dialog;     // the bid dialog opens
    int lowestPrice; // in the dialog's title, or the price sent at once
};

class SpotBidTest : public SeatsTest, public ::testing::WithParamInterface<SpotBid> {};

TEST_P(SpotBidTest, OneCarBuysAFreeSpotAtOnceAndBidsForATakenOne)
{
    const SpotBid& row = GetParam();
    seats.setSpots(kRoom, {spot(1, 100, false), spot(2, row.parkPrice, row.taken, 200002)});
    seats.setCars(kViewer, cars(1));
    enterWithLists();
    tap("chooseParkButton");
    settle();
    Touch::tap(tile(room, "spotTile1")->button());
    waitFor([&] { return room->loadingView() == nullptr; });
    settle();
    if (row.dialog) {
        ASSERT_NE(notice(), nullptr);
        EXPECT_EQ(notice()->noticeMode(), RoomSeats::kNoticeModePark);
        EXPECT_EQ(noticeTexts().value(0), QStringLiteral("车位最低出价：%1秀币").arg(row.lowestPrice));
        confirmNotice();
    } else {
        EXPECT_EQ(room->noticeView(), nullptr);
    }
    waitFor([&] { return !sentFrames(RoomMsgTag::kPark).isEmpty(); });
    const QVariantMap bid = sentFrames(RoomMsgTag::kPark).value(0);
    EXPECT_EQ(bid.value("position").toInt(), 2); // the list's second spot
    EXPECT_EQ(bid.value("price").toInt(), row.lowestPrice);
    EXPECT_EQ(bid.value("ucId").toInt(), 600);
    // The server parks the car and answers with the changed spot, which names the user.
    waitFor([&] { return room->roomState().seating.parking.value(1)->userId == kViewer; });
    waitFor([&] { return !sentFrames(RoomMsgTag::kReflashMoney).isEmpty(); });
    EXPECT_EQ(seats.wallet().balance(kViewer), 50000 - row.lowestPrice);
}

INSTANTIATE_TEST_SUITE_P(Spots, SpotBidTest,
                         ::testing::Values(SpotBid{"free", 250, false, false, 200},
                                           SpotBid{"taken", 250, true, true, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeatsTest, AGuestsTapOnlyTogglesTheOverlay)
{
    signIn(0);
    enterWithLists();
    for (const char* tab : {"chooseSofaButton", "chooseParkButton"}) {
        showStrip(); // a tap on a tile hides the bar, and the strip with it
        tap(QString::fromLatin1(tab));
        settle();
        const bool before = room->header()->isShowing();
        Touch::tap(tile(room, room->seats()->isSofaTabSelected() ? "seatTile0" : "spotTile1")->button());
        settle();
        EXPECT_NE(room->header()->isShowing(), before) << tab;
        EXPECT_EQ(room->noticeView(), nullptr) << tab;
    }
    EXPECT_TRUE(dev().requestsForFunc(luvo::devserver::kFuncTACar).isEmpty());
}
