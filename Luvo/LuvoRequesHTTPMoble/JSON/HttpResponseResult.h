// Reply result classes: filled from a reply text with setJSONObjectValue.
//
// Every reply of the JSON API is an object with the integer "TagCode": 0 is success (the data
// stands in further keys), kTagCodeTokenInvalid means the user logged in elsewhere, any other
// value is a result code of the function called.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include <QVariantList>

inline constexpr int kTagCodeSuccess = 0;
inline constexpr int kTagCodeTokenInvalid = 30001005;

class HttpResponseResult : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, TagCode)
};

// The update check's reply.
class HttpResponseUpdateResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, latestVersionCode)
    LUVO_FIELD(QString, latestVersionName)
    LUVO_FIELD(QString, latestVersionDesc)
    LUVO_FIELD(int, checkResult)
};

class HttpResponseRoomListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, pageTotal)
    LUVO_FIELD(int, roomTotal)
    LUVO_FIELD(QVariantList, roomList)
};

class HttpLoginResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, token)
    LUVO_FIELD(QString, nickname)
};

// The unread message count.
class HttpResponseMsgCountResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, msgTotalCount)
};

// New posts and contests behind the discover tab.
class HttpResponseDiscoverCountResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, newsRemindCnt)
    LUVO_FIELD(int, matchRemindCnt)
};

// Whether the user follows someone: "count" is not 0 when so.
class HttpResponseCheckFollowResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, count)
};

// Whether the user is subscribed to a room's live-start notice (1 when so).
class HttpResponseCheckNotificationResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, isSubscribed)
};

// The fingerprint of the game list.
class HttpResponseGameStatusResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, gameListMD5)
};
