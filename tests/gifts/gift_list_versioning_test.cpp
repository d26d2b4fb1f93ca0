// The gift list kept by version, as every holder applies it, on replies shaped as the devserver's
// room sends them: first use, the stored version refilling only an empty holder, a new version
// without its list, version 0, the stored form of an entry, exact version comparison.
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomGifts/GiftListVersioning.h"
#include "platform/user_defaults.h"
#include "tests/support/luvo_test.h"

namespace {

const QVariantMap kUrls{{"iphoneIcon_preURL", "http://cdn/gift/"},      {"iphoneIcon_sufURL", "/icon.png"},
                        {"iphoneSmallIcon_preURL", "http://cdn/gift/"}, {"iphoneSmallIcon_sufURL", "/small.png"},
                        {"iphoneGif_preURL", "http://cdn/gift/"},       {"iphoneGif_sufURL", "/anim.gif"},
                        {"iphoneZip_preURL", "http://cdn/zip/"},        {"iphoneZip_sufURL", ".zip"}};

// The icon starts as "stale" so that an expansion which failed to overwrite it would show, and
// "extraKey" stands for a key the stored entry must carry through untouched.
QVariantMap gift(int id)
{
    return {{"giftId", id},          {"giftName", QStringLiteral("G%1").arg(id)},
            {"catalogId", 3},        {"sendPrice", 10},
            {"iphoneIcon", "stale"}, {"extraKey", "kept"}};
}

// The list key is absent only when there are neither gifts nor templates. With no gifts but
// `withUrls` true the reply holds an empty list, which is how the "new version without list" row
// is built.
QVariantMap reply(double version, const QVariantList& gifts, bool withUrls = true)
{
    QVariantMap frame{{"MsgTag", 10010207}, {"giftVersion", version}};
    if (!gifts.isEmpty() || withUrls)
        frame.insert("giftList", gifts);
    if (withUrls)
        frame.insert("giftListResourceURL", kUrls);
    return frame;
}

// Ids come in the holder's order, so comparing them checks the sequence as well as the content.
QList<int> idsOf(const GiftListHolder& holder)
{
    QList<int> ids;
    for (const auto& g : holder.giftArray)
        ids << g->giftId;
    return ids;
}

using Outcome = GiftListVersioning::Outcome;

TEST(GiftListVersioningTest, VersionDecides)
{
    // The zero expected in the request needs defaults that hold no version when the test starts.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The first request carries the version nothing stored yet.
    EXPECT_TRUE(RoomFrames::getGiftList(defaults.doubleForKey("giftVersion")).contains("\"giftVersion\":0.000000"));

    // This first reply fills both `room` and the stored defaults, and the rows below start from
    // that state.
    GiftListHolder room;
    EXPECT_EQ(GiftListVersioning::handleGiftDictionary(reply(3, {gift(12), gift(7)}), room), Outcome::Replaced);
    EXPECT_EQ(idsOf(room), QList<int>({12, 7}));
    EXPECT_EQ(room.giftArray.first()->iphoneIcon, "http://cdn/gift/12/icon.png");
    EXPECT_EQ(room.giftArray.first()->iphoneZip, "http://cdn/zip/12.zip");
    EXPECT_EQ(defaults.doubleForKey("giftVersion"), 3);
    EXPECT_EQ(defaults.dictionaryForKey("giftUrlDic"), kUrls);
    // The stored entry keeps every key; only its four addresses are the expanded ones.
    const QVariantMap stored = defaults.arrayForKey("giftArray").first().toMap();
    QVariantMap expected = gift(12);
    expected.insert("iphoneIcon", "http://cdn/gift/12/icon.png");
    expected.insert("iphoneSmallIcon", "http://cdn/gift/12/small.png");
    expected.insert("iphoneGif", "http://cdn/gift/12/anim.gif");
    expected.insert("iphoneZip", "http://cdn/zip/12.zip");
    EXPECT_EQ(stored, expected);

    struct Row {
        const char* name;
        QVariantMap reply;
        bool emptyHolder;
        Outcome outcome;
        QList<int> ids;
        double stored;
    };
    // The rows depend on their order, since each finds the version its predecessors left stored.
    // Going from 3 to 2.5 still replaces the list, so a version has to differ, not grow. Gifts 99
    // and 26 arrive under the version already stored and must never appear in the ids.
    const Row rows[] = {
        {"same version, filled holder", reply(3, {gift(99)}), false, Outcome::Rebuilt, {12, 7}, 3},
        {"same version, empty holder", reply(3, {gift(99)}), true, Outcome::Rebuilt, {12, 7}, 3},
        {"new version without list", reply(4, {}, true), false, Outcome::Kept, {12, 7}, 3},
        {"new version without templates", reply(4, {gift(5)}, false), false, Outcome::Kept, {12, 7}, 3},
        {"version 0 with a list", reply(0, {gift(5)}), true, Outcome::Ignored, {}, 3},
        {"2.5 after 3", reply(2.5, {gift(25)}), false, Outcome::Replaced, {25}, 2.5},
        {"2.5 again", reply(2.5, {gift(26)}), false, Outcome::Rebuilt, {25}, 2.5},
        {"2.50001", reply(2.50001, {gift(27)}), false, Outcome::Replaced, {27}, 2.50001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GiftListHolder holder = row.emptyHolder ? GiftListHolder{} : room;
        EXPECT_EQ(GiftListVersioning::handleGiftDictionary(row.reply, holder), row.outcome);
        EXPECT_EQ(idsOf(holder), row.ids);
        EXPECT_EQ(defaults.doubleForKey("giftVersion"), row.stored);
        if (row.emptyHolder && row.outcome == Outcome::Rebuilt) {
            // Refilled from the stored addresses, not expanded again from the stored templates.
            defaults.setObjectForKey(QVariantMap{{"iphoneIcon_preURL", "http://other/"}}, "giftUrlDic");
            GiftListHolder again;
            GiftListVersioning::handleGiftDictionary(row.reply, again);
            EXPECT_EQ(again.giftArray.first()->iphoneIcon, "http://cdn/gift/12/icon.png");
            defaults.setObjectForKey(kUrls, "giftUrlDic");
        }
        // Carries the new list into the next row: "2.5 again" expects 25 from a filled holder,
        // which would otherwise still hold 12 and 7.
        if (row.outcome == Outcome::Replaced)
            room = holder;
    }
}

} // namespace
