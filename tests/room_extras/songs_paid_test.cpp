// A song asked for in the room is paid from the requester's balance at the price its list told:
// too little money buys nothing and offers the recharge; enough pays exactly that price, and the
// balance the room shows follows at once.
#include "tests/room_extras/extras_fixture.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/roomMore/LuvoVODViewController.h"

#include "devserver/areas/purchase_handlers.h"
#include "platform/uikit/alert_view.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSongRoom = 100102; // its host is at level 8: a song costs 10,000

class SongsPaidTest : public RoomExtrasTest {
protected:
    void SetUp() override
    {
        RoomExtrasTest::SetUp();
        extras.setWallet([this](int userId, qint64 coins) { return purchases.spend(userId, coins); });
    }

    luvo::devserver::PurchaseService purchases{luvo::devserver::AccountService()};
};

TEST_F(SongsPaidTest, ASongCostsWhatItsListToldAndAShortBalanceBuysNone)
{
    const struct {
        const char* name;
        qint64 balance;
        qint64 left; // unchanged: refused
    } cases[] = {
        {"1,089 coins", 1'089, 1'089},
        {"12,000 coins", 12'000, 2'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        purchases.setBalance(kViewer, c.balance);
        app.me->money = c.balance; // as the login reported it
        VideoChatViewController* room = enterRoom(kSongRoom);
        tapFeatureBoxEntry(room, "点歌");
        settle(600);
        auto* songs = top<LuvoVODViewController>(room);
        ASSERT_NE(songs, nullptr);
        waitFor([&] { return !songs->VodArr().isEmpty(); });
        settle(300);
        tapShown("VODButton");
        settle(300);
        EXPECT_EQ(noticeText(songs->noticeView()), "点这首歌将花费10000秀币");
        tapShown("noticeConfirmButton");
        const bool paid = c.left != c.balance;
        if (paid) {
            waitFor([&] { return toastText() == localizedString("VOD success"); });
            settle(300); // the toast fades in
            screenshot("room_extras", "song_paid");
        } else {
            waitFor([&] { return topAlert() != nullptr; });
            ASSERT_NE(topAlert(), nullptr);
            EXPECT_EQ(topAlert()->title(), localizedString("NotEnoughMoney"));
            EXPECT_NE(toastText(), localizedString("VOD success"));
            screenshot("room_extras", "song_short_balance");
            tapAlertButton(0);
        }
        EXPECT_EQ(purchases.balance(kViewer), c.left);
        EXPECT_EQ(app.me->money, c.left);
        room->navigationController()->popToViewController(room, false);
        settle(300);
        room->showHideGiftPanel(true);
        settle(500);
        ASSERT_NE(room->gifts()->existingPanel(), nullptr);
        EXPECT_EQ(room->gifts()->existingPanel()->moneyLabel()->text(), LuvoTools::formatDecimalStyleNumber(c.left));
        room->onBackButtonTaped(nullptr);
        settle(0);
    }
}

} // namespace
