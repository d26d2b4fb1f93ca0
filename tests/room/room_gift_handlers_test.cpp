// The gift frames from the devserver's room: the catalogue kept by version in the user defaults,
// resource addresses, the animation gate of 1000 coins on a 64-bit product, the stock tab, the
// shortfall and refusal dialogs, awards and the lucky-star award.
#include "platform/string_table.h"
#include "platform/user_defaults.h"
#include "tests/room/handlers_fixture.h"

namespace {

const QVariantMap kUrls{{"iphoneIcon_preURL", "http://cdn/icon/"},       {"iphoneIcon_sufURL", ".png"},
                        {"iphoneSmallIcon_preURL", "http://cdn/small/"}, {"iphoneSmallIcon_sufURL", "_s.png"},
                        {"iphoneGif_preURL", "http://cdn/gif/"},         {"iphoneGif_sufURL", ".gif"},
                        {"iphoneZip_preURL", "http://cdn/zip/"},         {"iphoneZip_sufURL", ".zip"}};

// The catalogue price is a fixed 10, so the prices in the given-gift frames differ from it on
// purpose. The quantity matters only to the stock tab frames.
QVariantMap gift(int id, int quantity = 0)
{
    return {{"giftId", id}, {"giftName", QStringLiteral("Gift%1").arg(id)}, {"sendPrice", 10}, {"quantity", quantity}};
}

// Without URLs the key is left out of the frame altogether, not sent as an empty map.
QString giftList(double version, const QVariantList& gifts, bool withUrls = true)
{
    QVariantMap frame{{"MsgTag", 10010207}, {"giftVersion", version}, {"giftList", gifts}};
    if (withUrls)
        frame.insert("giftListResourceURL", kUrls);
    return json(frame);
}

// The gift is fixed at 12 and the frame carries no icon address, so a test pushes a catalogue
// holding gift 12 first.
QString given(int price, int count, int roomId = 100101)
{
    return json({{"MsgTag", 10010208},
                 {"roomId", roomId},
                 {"giftId", 12},
                 {"sendPrice", price},
                 {"giftCount", count},
                 {"sNickname", "Fan"}});
}

class RoomGiftHandlersTest : public RoomHandlersTest {};

TEST_F(RoomGiftHandlersTest, CatalogueIsKeptByVersion)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    enter();
    RoomFrameHandlers& h = handlers();
    struct Row {
        const char* name;
        QString frame;
        bool emptyFirst;
        bool panel;
        QList<int> ids;
        double stored;
    };
    // The rows run in order on one handler and one store, so each expects what the rows before it
    // left. Both refused frames of version 6 must leave the list and the stored version at 5.
    const Row rows[] = {
        {"version 0", giftList(0, {gift(1)}), false, false, {}, 0},
        {"new version", giftList(5, {gift(12), gift(0)}), false, true, {12, 0}, 5},
        {"same version, panel full", giftList(5, {gift(99)}), false, true, {12, 0}, 5},
        {"same version, panel empty", giftList(5, {gift(99)}), true, true, {12, 0}, 5},
        {"new version, empty list", giftList(6, {}), false, false, {12, 0}, 5},
        {"new version, no URL parts", giftList(6, {gift(3)}, false), false, false, {12, 0}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the list in memory is emptied. The next frame repeats version 5 but carries gift
        // 99, so getting 12 and 0 back proves that the stored copy was read and the frame's list
        // ignored.
        if (row.emptyFirst)
            h.giftArray.clear();
        room->calls.clear();
        push({row.frame});
        EXPECT_EQ(room->calls.contains("giftPanel"), row.panel);
        QList<int> ids;
        for (const auto& g : h.giftArray)
            ids << g->giftId;
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(defaults.doubleForKey("giftVersion"), row.stored);
    }
    // The addresses are built once and stored full; id 0 is a gift like any other.
    ASSERT_EQ(h.giftArray.size(), 2);
    EXPECT_EQ(h.giftArray[0]->iphoneIcon, "http://cdn/icon/12.png");
    EXPECT_EQ(h.giftArray[0]->iphoneSmallIcon, "http://cdn/small/12_s.png");
    EXPECT_EQ(h.giftArray[1]->iphoneZip, "http://cdn/zip/0.zip");
    // The stored entry must already hold the full address, since the same-version rows refill the
    // list from this copy.
    EXPECT_EQ(defaults.arrayForKey("giftArray").value(0).toMap().value("iphoneGif"), "http://cdn/gif/12.gif");
    EXPECT_EQ(defaults.dictionaryForKey("giftUrlDic"), kUrls);
}

TEST_F(RoomGiftHandlersTest, GivenGiftsWriteTheirLineAndAnimateFrom1000Coins)
{
    enter();
    push({giftList(5, {gift(12)})});
    struct Row {
        const char* name;
        QString frame;
        QStringList calls;
    };
    const QString remote = "giftLine http://cdn/small/12_s.png";
    // The price comes from the frame: 100 x 10 makes 1000 and animates, while the catalogue's 10 x
    // 10 would make only 100. Both 999 x 1 and 333 x 3 stop one coin short. The large row makes
    // 4294967294, which is -2 in 32 bits.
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
        room->calls.clear();
        push({row.frame});
        // Comparing the whole list also fixes the order, the line before the animation, and shows
        // that another room's gift does nothing.
        EXPECT_EQ(room->calls, row.calls);
    }
    // A cached icon is used; with animations off only the line is written.
    room->iconPath = "/cache/12_s.png";
    UserDefaults::standardUserDefaults().setBoolForKey(true, "giftAnimationDisabled");
    room->calls.clear();
    // This gift is worth 1000 coins and animated in the first row, so only the setting can hold
    // the animation back.
    push({given(100, 10)});
    EXPECT_EQ(room->calls, QStringList{"giftLine /cache/12_s.png"});
}

TEST_F(RoomGiftHandlersTest, StockTab)
{
    enter();
    const QString stock = json({{"MsgTag", 10010266}, {"giftList", QVariantList{gift(4, 2), gift(5, 0)}}});
    const QString countZero = json({{"MsgTag", 10010267}, {"giftId", 4}, {"quantity", 0}});
    push({stock, countZero});
    // The filter is case-sensitive, and "tore" matches resetStoreTab, storeTab and emptyStore
    // alike.
    EXPECT_TRUE(room->calls.filter("tore").isEmpty()); // the tab is not showing
    room->storeTab = true;
    room->calls.clear();
    // The zero count came after the first stock frame, so the stock is sent again to bring gift 4
    // back. Gift 5 has quantity 0 and is left out, hence one entry.
    push({stock});
    EXPECT_EQ(room->calls, (QStringList{"resetStoreTab", "storeTab 1"}));
    ASSERT_EQ(handlers().storeGiftArray.size(), 1);
    EXPECT_EQ(handlers().storeGiftArray[0]->catalogId, RoomFrameHandlers::kStoreCatalogId);
    room->calls.clear();
    // A count of 7 redraws the tab with the same argument 1 as a count of 2 did, so the argument
    // is not the quantity. The zero then removes the last gift, which also clears the selection
    // and shows the empty state.
    push({json({{"MsgTag", 10010267}, {"giftId", 4}, {"quantity", 7}}), countZero});
    EXPECT_EQ(room->calls,
              (QStringList{"resetStoreTab", "storeTab 1", "resetStoreTab", "clearSelectedGift", "emptyStore"}));
}

TEST_F(RoomGiftHandlersTest, ShortfallAndRefusalDialogs)
{
    enter();
    const QString shortfall = json({{"MsgTag", 10010268}, {"giftName", "Rose"}, {"unit", "朵"}, {"quantity", 3}});
    push({shortfall});
    LuvoNoticeView* first = room->noticeView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->noticeMode(), LuvoBaseVideoViewController::kNoticeModeStoreGift);
    // The missing quantity, 3, is kept as the dialog's tag and appears with the unit in the
    // button's title.
    EXPECT_EQ(first->tag(), 3);
    EXPECT_EQ(first->confirmButton()->titleForState(), "送3朵");
    push({shortfall});
    EXPECT_EQ(room->noticeView(), first); // one dialog
    settle();
    screenshot("room", "store_gift_shortfall");

    struct Row {
        int tag;
        const char* content;
        const char* confirm;
    };
    const Row rows[] = {{5, "QQhuiyuan gift", "Upgrade Now"},
                        {8, "Above zhifu gift", "Grade Description"},
                        {10, "Four numbers Gifts", "Buy Now"},
                        {11, "New to send this gift", "Upgrade Now"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        // Nothing here closes the previous dialog, the shortfall one included, so each refusal has
        // to take over from the one before it.
        push({json({{"MsgTag", row.tag}})});
        ASSERT_NE(room->noticeView(), nullptr);
        EXPECT_EQ(room->noticeView()->noticeMode(), LuvoBaseVideoViewController::kNoticeModeExclusiveGift);
        // The dialog's tag is the frame's tag less 4: 5 gives 1 and 11 gives 7.
        EXPECT_EQ(room->noticeView()->tag(), row.tag - 4);
        EXPECT_EQ(room->noticeView()->confirmButton()->titleForState(), localizedString(row.confirm));
    }
}

TEST_F(RoomGiftHandlersTest, AwardsAndTheLuckyStar)
{
    enter();
    push({giftList(5, {gift(12)})});
    room->calls.clear();
    const QVariantMap winner{{"nickname", "Lucky"}};
    // With playFlash 0 an award writes only its line; with 1 it adds the banner. A lucky-star
    // frame without a user shows just the bag, while one with a user adds the line and the
    // animation. That animation plays although gift 12 costs 10, far below the 1000 coin gate.
    push({json({{"MsgTag", 20020132}, {"playFlash", 0}, {"userInfo", winner}}),
          json({{"MsgTag", 20020132}, {"playFlash", 1}, {"userInfo", winner}}),
          json({{"MsgTag", 10010272}, {"modType", 211}, {"giftId", 12}}),
          json({{"MsgTag", 10010272}, {"modType", 211}, {"giftId", 12}, {"userId", 9}, {"nickName", "Lucky"}}),
          json({{"MsgTag", 10010271}, {"modType", 211}})});
    EXPECT_EQ(room->calls, (QStringList{"awardLine", "awardLine", "banner Lucky", "luckyBag 12", "luckyBag 12",
                                        "luckyStarLine http://cdn/small/12_s.png", "animate 12 x1"}));
}

} // namespace
