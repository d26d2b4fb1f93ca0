// Server functions of profiles, follows and fans, live-start notices of rooms, profile photos
// and media uploads, reports and families. All are plain requests to the main entrance; a class
// derived from another sends the fields of both under its own function number.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

// The profile of the user named by userId.
class HttpRequestUserInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUserInfoParam, "10005001")
};

class HttpRequestUpdateMyInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUpdateMyInfoParam, "10005002")
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, gender)
    LUVO_FIELD(int, city)
};

class HttpRequestFollowUserParam : public HttpRequestUserInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFollowUserParam, "10003001")
    LUVO_FIELD(QString, followedIds) // decimal ids joined by commas
};

class HttpRequestUnFollowUserParam : public HttpRequestUserInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnFollowUserParam, "10003002")
    LUVO_FIELD(QString, canceledId) // one decimal id
};

class HttpRequestCheckFollowParam : public HttpRequestUserInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCheckFollowParam, "10003014", HttpResponseCheckFollowResult)
    LUVO_FIELD(int, followedId)
};

class HttpRequestFollowsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFollowsParam, "10003003")
    LUVO_FIELD(int, pageIndex)
};

class HttpRequestFansParam : public HttpRequestFollowsParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFansParam, "10003004")
};

class HttpRequestSubscribeNotificationParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSubscribeNotificationParam, "10003017")
    LUVO_FIELD(int, roomId)
};

class HttpRequestCancelNotificationParam : public HttpRequestSubscribeNotificationParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCancelNotificationParam, "10003018")
};

class HttpRequestCheckNotificationParam : public HttpRequestSubscribeNotificationParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCheckNotificationParam, "10003019", HttpResponseCheckNotificationResult)
};

class HttpRequestReportParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestReportParam, "10003016")
    LUVO_FIELD(int, reportId)
    LUVO_FIELD(int, roomId)
    LUVO_FIELD(int, newsId)
    LUVO_FIELD(QString, reason)
};

class HttpRequestDeletePhotoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestDeletePhotoParam, "10004002")
    LUVO_FIELD(int, photoId)
};

class HttpRequestUploadPhotoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUploadPhotoParam, "10004001")
    LUVO_FIELD(int, pictureType)
};

// The ticket for a picture upload to the storage service.
class HttpRequestNewUploadPhotoParam : public HttpRequestUploadPhotoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestNewUploadPhotoParam, "10004012")
    LUVO_FIELD(QString, localUrl)
};

// The stored picture's URL, reported after the upload.
class HttpRequestNewUploadSuccessParam : public HttpRequestUploadPhotoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestNewUploadSuccessParam, "10004013")
    LUVO_FIELD(QString, url)
};

class HttpRequestNewUploadFileParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestNewUploadFileParam, "10004014")
    LUVO_FIELD(int, fileType)
    LUVO_FIELD(QString, localUrl)
};

class HttpRequestAlbumParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestAlbumParam, "10004003")
    LUVO_FIELD_INIT(int, pageIndex, -1)
};

// A page of families: their records by field name, each with "familyPoster" {"path_222"}.
class HttpResponseFamilyListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, familyTotal)
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QVariantList, familyList)
};

// The asking user's family relation (zeros without one).
class HttpResponseMyFamilyInfoResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, familyId)
    LUVO_FIELD(QString, familyName)
    LUVO_FIELD(int, memberState)
    LUVO_FIELD(int, memberGrade)
};

// A ranking of a family's users (roomList) or a page of its hosts (roomTotal, roomList).
class HttpResponseFamilyRoomsResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, roomTotal)
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QVariantList, roomList)
};

// The balance left after a medal purchase; above 2^31 for a rich user.
class HttpResponseBuyFamilyMedalResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(qint64, showMoney)
};

class HttpRequestFamilyListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFamilyListParam, "10008001", HttpResponseFamilyListResult)
    LUVO_FIELD(int, start)
    LUVO_FIELD(int, offset)
};

class HttpRequestFamilyInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFamilyInfoParam, "10008002")
    LUVO_FIELD(int, familyId)
};

class HttpRequestFamilyRankListParam : public HttpRequestFamilyInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFamilyRankListParam, "10008003", HttpResponseFamilyRoomsResult)
    LUVO_FIELD(int, rankType)
    LUVO_FIELD(int, slotType)
};

class HttpRequestFamilyActorListParam : public HttpRequestFamilyListParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFamilyActorListParam, "10008004", HttpResponseFamilyRoomsResult)
    LUVO_FIELD(int, familyId)
};

class HttpRequestJoinFamilyParam : public HttpRequestFamilyInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestJoinFamilyParam, "10008005")
};

class HttpRequestQuitFamilyParam : public HttpRequestFamilyInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestQuitFamilyParam, "10008007")
};

class HttpRequestMyFamilyInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestMyFamilyInfoParam, "10008006", HttpResponseMyFamilyInfoResult)
};

class HttpRequestBuyFamilyMedalParam : public HttpRequestFamilyInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBuyFamilyMedalParam, "10008021", HttpResponseBuyFamilyMedalResult)
    LUVO_FIELD(int, period)
    LUVO_FIELD(int, medalId)
};
