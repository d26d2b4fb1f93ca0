// Server functions of accounts, login, registration and the application.
//
// The encoded classes never send their fields by name: getParam writes the signed text with
// the fields its server function takes (see each class). The scrambled credentials are
// recomputed on every call; a missing token or a credential that cannot be scrambled (a null
// or too short name, password or account id) refuses the request rather than sending "(null)".
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/DeviceIdentifier.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

#include <QString>

// The logged-in user's scrambled name and password (HttpRequestEncoder::
// encodeUserNameAndPassword) live in the secret store under this key.
inline constexpr const char* kLoginUserInfoKey = "LoginUserInfo";
// The stored scrambled credentials; null when none are stored.
QString storedLoginUserInfo();

class HttpCheckName : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpCheckName, "10001001")
    LUVO_FIELD(QString, username)
};

// Signed text: channel, deviceUId, FuncTag, platform, up (name and password scrambled, also
// kept in encodedUP). Base of the other credential requests.
class HttpRequestRegisterParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRegisterParam, "40001001")
    LUVO_FIELD(QString, username) // only scrambled into "up"
    LUVO_FIELD(QString, psword)   // only scrambled into "up"
    LUVO_FIELD_INIT(int, channel, Settings::storeId())
    LUVO_FIELD_INIT(QString, deviceUId, deviceIdentifier())
    LUVO_FIELD(QString, encodedUP)   // the last scrambled name and password
    LUVO_FIELD(QString, encodedUuid) // the last scrambled outside-platform account id
public:
    EncodedRequestText getParam() override;
};

// Signed text: FuncTag, platform, token, userId, up (the decimal user id and psword scrambled).
class HttpRequestSetPasswordParam : public HttpRequestRegisterParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSetPasswordParam, "40000012")
public:
    EncodedRequestText getParam() override;
};

// Signed text: channel, deviceUId, FuncTag, gender, nickname, openPlatform, photo, platform,
// uuid (the account id scrambled, also kept in encodedUuid).
class HttpRequestOpenPlatformRegisterParam : public HttpRequestRegisterParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestOpenPlatformRegisterParam, "40001003")
    LUVO_FIELD(QString, uuid) // the outside account id
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, openPlatform)
    LUVO_FIELD(int, gender)
    LUVO_FIELD(QString, photo) // portrait URL
public:
    EncodedRequestText getParam() override;
};

// Goes out as its plain JSON, with every inherited field that holds something.
class HttpRequestUpdateInfoAfterRegisterParam : public HttpRequestOpenPlatformRegisterParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUpdateInfoAfterRegisterParam, "10001008")
    LUVO_FIELD(QString, followedIds) // ids of hosts to follow
    LUVO_FIELD(int, city)
public:
    EncodedRequestText getParam() override;
};

// Login types -2, -3 and -4 (name and password) sign FuncTag 40000015, platform, up (encodedUP
// when set, else the scrambled name and password); any other type (an outside-platform account)
// signs FuncTag 40000002, loginType, platform, uuid (encodedUuid when set, else the scrambled
// uuid). The scrambled value is kept for the next call.
class HttpRequestUnifiedLoginParam : public HttpRequestRegisterParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnifiedLoginParam, "10001013")
    LUVO_FIELD(int, loginType)
    LUVO_FIELD(QString, uuid)
    LUVO_FIELD(QString, phoneNum) // not sent
public:
    EncodedRequestText getParam() override;
};

// Signed text: FuncTag, phoneNum, platform, smsType.
class HttpRequestSendSMSParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSendSMSParam, "10001022")
    LUVO_FIELD(qint64, phoneNum)
    LUVO_FIELD(int, smsType)                                // purpose of the code
    LUVO_FIELD_INIT(QString, deviceUId, deviceIdentifier()) // not sent
public:
    EncodedRequestText getParam() override;
};

// Signed text: FuncTag, phoneNum, userId, deviceUId (read afresh), verifyCode, platform.
class HttpRequestRegisterViaPhoneNumParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRegisterViaPhoneNumParam, "40001011")
    LUVO_FIELD(qint64, phoneNum)
    LUVO_FIELD(QString, verifyCode)
    LUVO_FIELD_INIT(QString, deviceUId, deviceIdentifier())
public:
    EncodedRequestText getParam() override;
};

// Signed text: FuncTag, phoneNum, verifyCode, platform.
class HttpRequestLookingForPasswordParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestLookingForPasswordParam, "40000010")
    LUVO_FIELD(qint64, phoneNum)
    LUVO_FIELD(QString, verifyCode)
public:
    EncodedRequestText getParam() override;
};

// Signed text: FuncTag (as a JSON text), loginType, newname, platform, token, userId, up (`up`
// when set, else the stored login credentials).
class HttpResetLoginNameParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpResetLoginNameParam, "40000014")
    LUVO_FIELD(int, loginType)
    LUVO_FIELD(QString, newname)
public:
    // The credential the server checks: the current name and the password the user typed,
    // scrambled; null sends the stored one.
    QString up;
    EncodedRequestText getParam() override;
};

// Signed text: dp (newpwd scrambled), FuncTag 40000008, platform, token, up (the stored login
// credentials), userId.
class HttpRequestChangePassword : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestChangePassword, "10001005")
    LUVO_FIELD(QString, newpwd) // only scrambled into "dp"
    LUVO_FIELD(QString, oldpwd) // not sent
public:
    EncodedRequestText getParam() override;
};

class HttpRequestBindingPhoneParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBindingPhoneParam, "10001018")
    LUVO_FIELD(qint64, phoneNum)
    LUVO_FIELD(QString, verifyCode)
};

class HttpRequestUnbindPhoneParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnbindPhoneParam, "10001042")
    LUVO_FIELD(qint64, phoneNum)
};

class HttpRequestBindingQQParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBindingQQParam, "10001014")
    LUVO_FIELD(QString, uuid)
    LUVO_FIELD(QString, nickname)
};

class HttpRequestBindingSinaWeiboParam : public HttpRequestBindingQQParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBindingSinaWeiboParam, "10001015")
};

class HttpRequestUnbindingQQParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnbindingQQParam, "10001016")
};

class HttpRequestUnbindingSinaWeiboParam : public HttpRequestUnbindingQQParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnbindingSinaWeiboParam, "10001017")
};

// The account's links: entries {"type" 1, 2 or -4, "nickname" (QQ, Sina Weibo), "phoneNum" (phone)}.
class HttpResponseBindAccountResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, boundAccounts)
};

class HttprequestGetBindAccountParam : public HttpRequestUnbindingQQParam {
    Q_GADGET
    LUVO_REQUEST(HttprequestGetBindAccountParam, "10001043", HttpResponseBindAccountResult)
};

class HttpRequestQQVipInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestQQVipInfoParam, "10001027")
    LUVO_FIELD(double, expireTime) // seconds since 1970
};

// Signed text: deviceUId (read afresh), FuncTag, ic, platform, token, userId.
class HttpRequestInviteeAwardParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestInviteeAwardParam, "40000007")
    LUVO_FIELD(int, ic) // the inviter's id as entered
public:
    EncodedRequestText getParam() override;
};

class HttpRequestLogoutParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestLogoutParam, "10001025")
};

// Signed text: a, c, deviceUId, FuncTag, platform.
class HttpRequestGuestUIDParam : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGuestUIDParam, "40000016")
    LUVO_FIELD_INIT(QString, deviceUId, deviceIdentifier())
public:
    EncodedRequestText getParam() override;
};

class HttpRequestGuestLoginParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGuestLoginParam, "10007006")
    LUVO_FIELD(int, channel)
};

class HttpRequestDeviceAndIPAInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestDeviceAndIPAInfoParam, "10007003")
    LUVO_FIELD(QString, imei)
    LUVO_FIELD(int, screenWidth)
    LUVO_FIELD(int, screenHeight)
    LUVO_FIELD(int, ipVersion)
    LUVO_FIELD(int, ipSource)
    LUVO_FIELD(QString, osVer)
    LUVO_FIELD(QString, model)
    LUVO_FIELD(QString, mac)
};

class HttpRequestBindUserParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBindUserParam, "10005035")
    LUVO_FIELD(QString, gtClientId) // the push client id
};

class HttpRequestReviewingParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestReviewingParam, "10007005")
};

class HttpRequestVersion : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestVersion, "10007002", HttpResponseUpdateResult)
    LUVO_FIELD(int, versionCode)
    LUVO_FIELD(QString, versionName)
    LUVO_FIELD(int, sdkVersion)
};

class HttpRequestFeedback : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFeedback, "10007001")
    LUVO_FIELD(QString, content)
};

// Signed text: channel (as a JSON text of its digits), deviceUId, FuncTag, identity, platform,
// userId.
class HttpRegisterViaIdentity : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpRegisterViaIdentity, "40000013")
    LUVO_FIELD_INIT(QString, deviceUId, deviceIdentifier())
    LUVO_FIELD(int, identity)
    LUVO_FIELD_INIT(int, channel, Settings::storeId())
public:
    EncodedRequestText getParam() override;
};
