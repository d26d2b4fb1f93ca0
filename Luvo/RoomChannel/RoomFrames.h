// The frames the application sends to the room server, one function each. Every text goes
// through RoomFrameWriter, so callers pass texts as the user typed them (no escaping of their own).
#pragma once

#include <QString>

namespace RoomFrames {

// The login frame: the user form when there is a user id and a token, else the guest form.
QString loginRoom(int roomId, int userId, const QString& token, const QString& language, int guestId);
QString heartBeat();
QString getGiftList(double giftVersion);
QString chat(int dUserId, int chatType, int contentType, const QString& content);
QString gift(int dUserId, int giftId, int giftCount);
QString storeGift(int dUserId, int giftId, int storeHouseCount);
QString audienceList(int startIndex); // pages of 10
QString kickSomeone(int userId, int interval);
QString silenceSomeone(int userId);
QString vod();
QString vodSendPre(int songId);
QString redPaperList();
QString todayRank();
QString storeGiftList();
QString seat(int seatIndex, int count);
QString park(int position, int price, int ucId);
QString reflashMoney();
QString newPrivateChat();
// History pages: time 0 asks for the newest page and leaves out "i".
QString privateChatHistory(double timeMs, int count);
QString publicChatHistory(double timeMs, int count);
QString delPrivateChat();
QString liveStart(int liveType);
QString liveEnd(int liveType);
QString subtitle(const QString& text);
QString trySee();

} // namespace RoomFrames
