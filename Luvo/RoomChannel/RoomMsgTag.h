// The kinds of room frames ("MsgTag"), by name. Most are 8-digit numbers; a few refusal and
// co-hosting kinds are small numbers.
#pragma once

namespace RoomMsgTag {

// Sent by the application (some tags also arrive from the server with another meaning).
inline constexpr int kLogin = 10010201;
inline constexpr int kHeartBeat = 10010299;
inline constexpr int kGiftList = 10010207;
inline constexpr int kChat = 10010209;
inline constexpr int kGift = 10010208;
inline constexpr int kAudienceList = 10010206;
inline constexpr int kKick = 10010223;
inline constexpr int kSilence = 10010224;
inline constexpr int kVod = 10010216;
inline constexpr int kVodSend = 10010219;
inline constexpr int kRedPaperList = 10010276;
inline constexpr int kTodayRank = 10010233;
inline constexpr int kStoreGiftList = 10010266;
inline constexpr int kSeat = 10010213;
inline constexpr int kPark = 10010227;
inline constexpr int kReflashMoney = 10010238;
inline constexpr int kPrivateChat = 10010263;
inline constexpr int kPublicChatHistory = 10010264;
inline constexpr int kDelPrivateChat = 10010269;
inline constexpr int kLiveStart = 10010210; // from the server: the stream address
inline constexpr int kLiveEnd = 10010211;
inline constexpr int kSubtitle = 10010300;
inline constexpr int kTrySee = 10010304;

// Received.
inline constexpr int kRoomOwnerInfo = 10010204;
inline constexpr int kRtmpUrl = 10010210;
inline constexpr int kBuyTicket = 10010303;
inline constexpr int kConnectionClose = 30000003;
inline constexpr int kTokenChanged = 20020107;
inline constexpr int kNotEnoughMoney = 20020111;
inline constexpr int kNotAllowEnter = 20020130;
inline constexpr int kNewPrivateChatCount = 10010265;
inline constexpr int kLoginNotice = 10010248;
inline constexpr int kRoomNotice = 10010229;
inline constexpr int kUserIn = 20020123;
inline constexpr int kAward = 20020132;
inline constexpr int kSystemMsg = 30000001;
inline constexpr int kPrompt = 40000001;
inline constexpr int kImportantMsg = 50010102;
inline constexpr int kSystemAlert = 60000002;
inline constexpr int kLiveState = 10010250;
inline constexpr int kStoreGiftCount = 10010267;
inline constexpr int kStoreGiftFailed = 10010268;
inline constexpr int kAudienceRefresh = 20020112;
inline constexpr int kUserOut = 20020113;
inline constexpr int kAudienceChange = 20020122;
inline constexpr int kSeatList = 10010239;
inline constexpr int kParkList = 50010201;
inline constexpr int kParkChange = 50010203;
inline constexpr int kVodAccept = 10010221;
inline constexpr int kVodFailed = 20020102;
inline constexpr int kVodRequestFailed = 20020120;
inline constexpr int kBuyVip = 40000002;
inline constexpr int kLuckyStarAward = 10010272; // with "modType" 211

// The exclusive-gift refusals come as the small tags 5 to 11 (reason = tag - 4).
inline constexpr int kExclusiveGiftFirst = 5;
inline constexpr int kExclusiveGiftLast = 11;

} // namespace RoomMsgTag

// Room modules that tag their frames with "modType".
namespace RoomModType {
inline constexpr int kLuckyStar = 211;
inline constexpr int kRedPaper = 212;
} // namespace RoomModType
