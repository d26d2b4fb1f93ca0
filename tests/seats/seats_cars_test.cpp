// The cars a spot is taken with: the lookup and what follows it, the chooser and its pages, the card
// of a parked car and the holder's car list.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/MyPageControl.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomSeats/LuvoCarCardView.h"
#include "Luvo/RoomSeats/LuvoCarChooserView.h"
#include "Luvo/RoomSeats/LuvoSofaAndParkButton.h"
#include "Luvo/RoomSeats/LuvoTACarViewController.h"
#include "Luvo/RoomSeats/MyPropsCell.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "tests/seats/seats_fixture.h"

#include <QJsonDocument>

namespace {

using luvo::devserver::kFuncTACar;
using luvo::devserver::Reply;

} // namespace

class SeatsCarsTest : public SeatsTest {
protected:
    // Taps the bid button of spot `index` and waits for the car lookup to end.
    void bidOnSpot(int index)
    {
        showStrip();
        tap("chooseParkButton");
        settle();
        auto* tile =
            room->seats()->spotView()->findChild<LuvoSofaAndParkButton*>(QStringLiteral("spotTile%1").arg(index));
        ASSERT_NE(tile, nullptr);
        const qsizetype asked = dev().requestsForFunc(kFuncTACar).size();
        Touch::tap(tile->button());
        waitFor([&] { return dev().requestsForFunc(kFuncTACar).size() > asked && room->loadingView() == nullptr; });
        settle();
    }
    LuvoCarChooserView* chooser() const
    {
        LuvoNoticeView* open = notice();
        return open ? qobject_cast<LuvoCarChooserView*>(open->contentView()) : nullptr;
    }
};

TEST_F(SeatsCarsTest, TheChooserOffersOnlyUsableCarsTwoToAPage)
{
    struct Row {
        QJsonArray cars;
        int shown, pages;
        bool dotsHidden;
        qreal lastX;
    };
    QJsonArray threeWithOneExpired{car(701, 3'600'000), car(702, 0), car(703, 1)};
    const Row rows[] = {
        {threeWithOneExpired, 2, 1, true, 145},
        {cars(5), 5, 3, false, 570},
    };
    seats.setSpots(kRoom, {spot(1, 100, false)});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        seats.setCars(kViewer, row.cars);
        if (!room)
            enterWithLists();
        bidOnSpot(0);
        ASSERT_NE(chooser(), nullptr);
        EXPECT_EQ(notice()->noticeMode(), RoomSeats::kNoticeModeChooseCar);
        EXPECT_EQ(notice()->titleBand()->text(), "请选择要停放的座驾");
        const QList<Button*> buttons = chooser()->carButtons();
        ASSERT_EQ(buttons.size(), row.shown);
        EXPECT_EQ(room->seats()->myCarListArray().size(), row.shown);
        EXPECT_EQ(viewFrame(buttons.last()).x(), row.lastX);
        EXPECT_EQ(chooser()->scrollView()->contentSize(), QSizeF(280.0 * row.pages, 100));
        EXPECT_EQ(room->seats()->carPageControl()->numberOfPages(), row.pages);
        EXPECT_EQ(room->seats()->carPageControl()->dotViews().isEmpty(), row.dotsHidden); // a single page shows no dots
        EXPECT_TRUE(buttons.first()->isSelected());
        EXPECT_EQ(room->seats()->parkCarId(), room->seats()->myCarListArray().first()->ucId);
        if (row.pages == 1)
            paintedScreenshot("seats", "car-chooser");
        cancelNotice();
    }
    // Scrolling a page on moves the dots; a car tapped becomes the only chosen one.
    bidOnSpot(0);
    chooser()->scrollView()->setContentOffset(QPointF(560, 0));
    EXPECT_EQ(room->seats()->carPageControl()->currentPage(), 2);
    const QList<Button*> buttons = chooser()->carButtons();
    Touch::tap(buttons[4]);
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](Button* b) { return b->isSelected(); }), 1);
    EXPECT_EQ(room->seats()->parkCarId(), 604);
    confirmNotice();
    waitFor([&] { return !sentFrames(RoomMsgTag::kPark).isEmpty(); });
    EXPECT_EQ(sentFrames(RoomMsgTag::kPark).value(0).value("ucId").toInt(), 604);
    EXPECT_EQ(sentFrames(RoomMsgTag::kPark).value(0).value("price").toInt(), 100);
}

TEST_F(SeatsCarsTest, ChooserConfirmedOnATakenSpotLeavesOneBidDialog)
{
    seats.setSpots(kRoom, {spot(1, 500, true, 200002)});
    seats.setCars(kViewer, cars(2));
    enterWithLists();
    bidOnSpot(0);
    ASSERT_NE(chooser(), nullptr);
    Touch::tap(chooser()->carButtons()[1]);
    confirmNotice();
    EXPECT_EQ(openNotices(), 1);
    ASSERT_NE(room->noticeView(), nullptr);
    EXPECT_EQ(room->noticeView()->noticeMode(), RoomSeats::kNoticeModePark);
    EXPECT_EQ(noticeTexts().value(0), "车位最低出价：600秀币");
    EXPECT_TRUE(room->bShowGuideView()); // through the chain of dialogs
    EXPECT_TRUE(sentFrames(RoomMsgTag::kPark).isEmpty());
    confirmNotice();
    waitFor([&] { return !sentFrames(RoomMsgTag::kPark).isEmpty(); });
    EXPECT_EQ(sentFrames(RoomMsgTag::kPark).value(0).value("ucId").toInt(), 601);
    EXPECT_FALSE(room->bShowGuideView());
}

TEST_F(SeatsCarsTest, NoCarToastsInReviewAndOffersTheShopOtherwise)
{
    seats.setCars(kViewer, {car(801, -5)});
    seats.setSpots(kRoom, {spot(1, 100, false)});
    enterWithLists();
    app.reviewing = true;
    bidOnSpot(0);
    EXPECT_EQ(room->noticeView(), nullptr);
    EXPECT_EQ(toasts(), QStringList{"你还没有座驾"});
    settle(5000);
    app.reviewing = false;
    bidOnSpot(0);
    ASSERT_NE(room->noticeView(), nullptr);
    EXPECT_EQ(room->noticeView()->noticeMode(), RoomSeats::kNoticeModeBuyCar);
    EXPECT_TRUE(sentFrames(RoomMsgTag::kPark).isEmpty());
}

TEST_F(SeatsCarsTest, AFailedLookupKeepsTheCarsKnown)
{
    seats.setCars(kViewer, cars(2));
    seats.setSpots(kRoom, {spot(1, 100, false)});
    enterWithLists();
    bidOnSpot(0);
    ASSERT_EQ(room->seats()->myCarListArray().size(), 2);
    cancelNotice();
    for (const Reply& reply : {Reply::json({{"TagCode", 1}, {"CarList", QJsonArray{car(1)}}}),
                               Reply::success({{"CarList", QJsonArray{}}})}) {
        dev().queueFuncReply(kFuncTACar, reply);
        bidOnSpot(0);
        EXPECT_EQ(room->seats()->myCarListArray().size(), 2);
        EXPECT_NE(chooser(), nullptr);
        cancelNotice();
    }
}

TEST_F(SeatsCarsTest, AMysteryIdentityAsksWithItsOwnId)
{
    seats.setSpots(kRoom, {spot(1, 100, false)});
    enterWithLists();
    app.me->mysType = 2;
    bidOnSpot(0);
    EXPECT_EQ(dev().requestsForFunc(kFuncTACar).last().parameter.value("userId").toInt(), kViewer); // no mystery id yet
    cancelNotice();
    room->roomState().myMysId = 99001;
    bidOnSpot(0);
    EXPECT_EQ(dev().requestsForFunc(kFuncTACar).last().parameter.value("userId").toInt(), 99001);
}

TEST_F(SeatsCarsTest, TheCardOfAParkedCarLeadsToTheHoldersCars)
{
    seats.setSpots(kRoom, {spot(1, 100, false), spot(2, 300, true, 200002)});
    seats.setCars(200002, {car(901, 90'000'000, "银色跑车"), car(902, 3'599'999, "Blue Coupe")});
    enterWithLists();
    app.nav = room->navigationController();
    tap("chooseParkButton");
    settle();
    // The picture of the taken spot (above its bid button).
    auto* taken = room->seats()->spotView()->findChild<LuvoSofaAndParkButton*>(QStringLiteral("spotTile1"));
    taken->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    ASSERT_NE(room->noticeView(), nullptr);
    EXPECT_EQ(room->noticeView()->noticeMode(), RoomSeats::kNoticeModeParkedCar);
    EXPECT_EQ(noticeTexts(), (QStringList{"Roadster", "价格：52000秀币"}));
    EXPECT_EQ(room->seats()->parkIndex(), 1);
    paintedScreenshot("seats", "car-card");

    confirmNotice();
    auto* cars = qobject_cast<LuvoTACarViewController*>(app.nav->topViewController());
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->userId(), 200002);
    waitFor([&] { return cars->TACarsArrOfList().size() == 2; });
    settle();
    EXPECT_EQ(cars->title(), "TA的座驾");
    auto* row = qobject_cast<MyPropsCell*>(cars->CarTableView()->cellForRowAtIndexPath(IndexPath{0, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->_PropsName()->text(), "银色跑车");
    EXPECT_EQ(viewFrame(row->_PropsName()).width(), 200);
    EXPECT_EQ(row->_PropsPrice()->text(), "价格：90秀币");
    screenshot("seats", "ta-car");
}

TEST_F(SeatsCarsTest, TACarRowsAndItsEmptyAndLateAnswers)
{
    struct Row {
        double leftTime;
        const char* text;
    };
    for (const Row& row : {Row{90'000'000, "有效期：1天1小时"}, Row{3'599'999, "有效期：0天0小时"},
                           Row{3 * 86'400'000.0 + 5 * 3'600'000.0, "有效期：3天5小时"}})
        EXPECT_EQ(LuvoTACarViewController::validText(row.leftTime), QString::fromUtf8(row.text)) << row.leftTime;

    seats.setCars(200005, {});
    auto* empty = new LuvoTACarViewController;
    empty->setUserId(200005);
    openScreen(empty);
    waitFor([&] { return empty->noCarLabel() != nullptr; });
    EXPECT_EQ(empty->noCarLabel()->text(), "TA还没有座驾");
    EXPECT_EQ(empty->CarTableView()->numberOfRowsInSection(0), 0);

    // A screen that went before its answer came drops the answer.
    dev().queueFuncReply(kFuncTACar,
                         Reply::success({{"CarList", QJsonArray{car(1)}}}).after(std::chrono::milliseconds(200)));
    dev().queueFuncReply(kFuncTACar, Reply::success({{"CarList", QJsonArray{}}}).after(std::chrono::milliseconds(200)));
    QPointer<LuvoTACarViewController> late = new LuvoTACarViewController;
    late->setUserId(200002);
    late->view(); // loads, and asks
    waitFor([&] { return dev().requestsForFunc(kFuncTACar).size() == 2; });
    delete late.data();
    auto* probe = new LuvoTACarViewController;
    openScreen(probe);
    waitFor([&] { return probe->noCarLabel() != nullptr; });
    settle();
    EXPECT_TRUE(late.isNull());
    EXPECT_TRUE(probe->TACarsArrOfList().isEmpty());
}
