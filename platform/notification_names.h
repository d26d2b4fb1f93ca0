// Names of the notifications shared across the application.
#pragma once

// Posted by the platform.
inline constexpr char kReachabilityChangedNotification[] = "kReachabilityChangedNotification";

// Posted and observed by the application.
inline constexpr char kApplicationBecomeActive[] = "kApplicationBecomeActive";
inline constexpr char kApplicationResignActive[] = "kApplicationResignActive";
inline constexpr char kFollowStatusChangedNotification[] = "kFollowStatusChangedNotification";
inline constexpr char kMyInfoChangedNotification[] = "kMyInfoChangedNotification";
inline constexpr char kUserMessageChangedNotification[] = "kUserMessageChangedNotification";
inline constexpr char kChangePlistMsgCountNotification[] = "kChangePlistMsgCountNotification";
inline constexpr char kUserNewsChangeNotification[] = "kUserNewsChangeNotification";
inline constexpr char kUserNewsUpdatedNotification[] = "kUserNewsUpdatedNotification";
// A post was deleted; userInfo {"newsId": int}. Every list holding it drops it.
inline constexpr char kUserNewsDeletedNotification[] = "kUserNewsDeletedNotification";
inline constexpr char kUnicomStateChangedNotification[] = "kUnicomStateChangedNotification";
inline constexpr char kRedPaperNotification[] = "kRedPaperNotification";
inline constexpr char kAudioPlayerStatusNotification[] = "kAudioPlayerStatusNotification";
// Posted on the main thread by the typed request call (Transport/LuvoRequest.h), once per reply
// whose TagCode says the server no longer accepts the user's token (userInfo: "FuncTag"). The
// base screen controller answers it; the request's own callbacks are not called.
inline constexpr char kTokenInvalidNotification[] = "kTokenInvalidNotification";
