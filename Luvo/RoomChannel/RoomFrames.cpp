/*
 * Turns typed arguments into the text of outgoing frames. Each function starts a writer with its
 * tag, adds members in wire order and returns the finished string; nothing is sent or kept here.
 * Member names and their order are part of the format, and the argument's C++ type picks the
 * number format: int 3 is written as 3, double 3 as 3.000000. Frames with no members beyond the
 * tag share one helper, and the two history requests share another.
 */
#include "Luvo/RoomChannel/RoomFrames.h"

#include "Luvo/RoomChannel/RoomFrameWriter.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

namespace RoomFrames {
namespace {

QString bare(int tag)
{
    return RoomFrameWriter(tag).text();
}

QString history(int tag, double timeMs, int count)
{
    RoomFrameWriter w(tag);
    // A time of 1500 with count 20 gives "i":1500.000000,"c":20 after the tag; a time of 0 gives
    // only "c":20.
    if (timeMs != 0)
        w.add("i", timeMs);
    return w.add("c", count).text();
}

} // namespace

QString loginRoom(int roomId, int userId, const QString& token, const QString& language, int guestId)
{
    RoomFrameWriter w(RoomMsgTag::kLogin);
    w.add("roomId", roomId);
    // Both parts are needed: user id 5 with an empty token still logs in as a guest, and the id is
    // then not sent.
    if (userId != 0 && !token.isEmpty()) {
        return w.add("userId", userId)
            .add("token", token)
            .add("platform", 3)
            .add("softVersion", 10030)
            .add("language", language)
            .text();
    }
    // The guest form leaves out "userId" and "token" and ends with "guestId", which the user form
    // never carries.
    return w.add("platform", 3).add("softVersion", 10030).add("language", language).add("guestId", guestId).text();
}

QString heartBeat()
{
    return bare(RoomMsgTag::kHeartBeat);
}

QString getGiftList(double giftVersion)
{
    // The version is a double, so it goes out with six decimals. Chaining on the temporary writer
    // is sound because text() returns its own string before the writer is destroyed.
    return RoomFrameWriter(RoomMsgTag::kGiftList).add("giftVersion", giftVersion).text();
}

QString chat(int dUserId, int chatType, int contentType, const QString& content)
{
    return RoomFrameWriter(RoomMsgTag::kChat)
        .add("dUserId", dUserId)
        .add("chatType", chatType)
        .add("contentType", contentType)
        .add("content", content)
        .text();
}

QString gift(int dUserId, int giftId, int giftCount)
{
    return RoomFrameWriter(RoomMsgTag::kGift)
        .add("dUserId", dUserId)
        .add("giftId", giftId)
        .add("giftCount", giftCount)
        .text();
}

QString storeGift(int dUserId, int giftId, int storeHouseCount)
{
    // Uses the same tag as gift(). Only the last member, "storeHouseCount" in place of
    // "giftCount", tells the two frames apart, so the names must not be mixed up.
    return RoomFrameWriter(RoomMsgTag::kGift)
        .add("dUserId", dUserId)
        .add("giftId", giftId)
        .add("storeHouseCount", storeHouseCount)
        .text();
}

QString audienceList(int startIndex)
{
    return RoomFrameWriter(RoomMsgTag::kAudienceList)
        .add("startIndex", startIndex)
        .add("endIndex", startIndex + 10)
        .text();
}

QString kickSomeone(int userId, int interval)
{
    return RoomFrameWriter(RoomMsgTag::kKick).add("userId", userId).add("interval", interval).text();
}

QString silenceSomeone(int userId)
{
    return RoomFrameWriter(RoomMsgTag::kSilence).add("userId", userId).text();
}
QString vod()
{
    return bare(RoomMsgTag::kVod);
}
QString vodSendPre(int songId)
{
    return RoomFrameWriter(RoomMsgTag::kVodSend).add("a", songId).text();
}

QString redPaperList()
{
    // Besides its tag this request carries the module id in "modType", so the bare form would not
    // do.
    return RoomFrameWriter(RoomMsgTag::kRedPaperList).add("modType", RoomModType::kRedPaper).text();
}

QString todayRank()
{
    return bare(RoomMsgTag::kTodayRank);
}
QString storeGiftList()
{
    return bare(RoomMsgTag::kStoreGiftList);
}

QString seat(int seatIndex, int count)
{
    return RoomFrameWriter(RoomMsgTag::kSeat).add("seatIndex", seatIndex).add("count", count).text();
}

QString park(int position, int price, int ucId)
{
    return RoomFrameWriter(RoomMsgTag::kPark).add("position", position).add("price", price).add("ucId", ucId).text();
}

QString reflashMoney()
{
    return bare(RoomMsgTag::kReflashMoney);
}
QString newPrivateChat()
{
    // Shares its tag with privateChatHistory(), which always adds "c"; the bare frame is what sets
    // this request apart.
    return bare(RoomMsgTag::kPrivateChat);
}
QString privateChatHistory(double timeMs, int count)
{
    return history(RoomMsgTag::kPrivateChat, timeMs, count);
}
QString publicChatHistory(double timeMs, int count)
{
    return history(RoomMsgTag::kPublicChatHistory, timeMs, count);
}
QString delPrivateChat()
{
    return bare(RoomMsgTag::kDelPrivateChat);
}
QString liveStart(int liveType)
{
    return RoomFrameWriter(RoomMsgTag::kLiveStart).add("liveType", liveType).text();
}
QString liveEnd(int liveType)
{
    return RoomFrameWriter(RoomMsgTag::kLiveEnd).add("liveType", liveType).text();
}
QString subtitle(const QString& text)
{
    // The text is escaped by the writer, so a typed quote stays inside "content" instead of ending
    // it.
    return RoomFrameWriter(RoomMsgTag::kSubtitle).add("content", text).text();
}
QString trySee()
{
    return bare(RoomMsgTag::kTrySee);
}

} // namespace RoomFrames
