/*
 * Builds the parameter text of the account requests: registration, login, phone verification,
 * password and login-name changes. Nearly every getParam chains named values into a SignedText and
 * returns what build() gives. Credentials are encoded beforehand by HttpRequestEncoder or come
 * from the stored login. Some methods write the encoded credential back into the request object,
 * so building can change the object.
 */
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/SignedText.h"

// Asks the stored login on every call and caches nothing, so a request carries the credentials
// held at the moment it is built.
QString storedLoginUserInfo()
{
    return LuvoStoredLogin::loginUserInfo();
}

EncodedRequestText HttpRequestRegisterParam::getParam()
{
    // Encoded afresh on each build, so a value put into encodedUP beforehand is overwritten,
    // unlike in the unified login.
    encodedUP = HttpRequestEncoder::encodeUserNameAndPassword(username, psword);
    return SignedText()
        .number("channel", channel)
        .text("deviceUId", deviceUId)
        .number("FuncTag", FuncTag.toLongLong())
        .number("platform", platform)
        .credential("up", encodedUP)
        .build();
}

EncodedRequestText HttpRequestSetPasswordParam::getParam()
{
    // The decimal user id takes the place of the user name: userId 12345 is encoded as "12345"
    // with psword.
    encodedUP = HttpRequestEncoder::encodeUserNameAndPassword(QString::number(userId), psword);
    return SignedText()
        .number("FuncTag", FuncTag.toLongLong())
        .number("platform", platform)
        .credential("token", token)
        .number("userId", userId)
        .credential("up", encodedUP)
        .build();
}

EncodedRequestText HttpRequestOpenPlatformRegisterParam::getParam()
{
    encodedUuid = HttpRequestEncoder::encodeUuid(uuid);
    return SignedText()
        .number("channel", channel)
        .text("deviceUId", deviceUId)
        .number("FuncTag", FuncTag.toLongLong())
        .number("gender", gender)
        .text("nickname", nickname)
        .number("openPlatform", openPlatform)
        .text("photo", photo)
        .number("platform", platform)
        .credential("uuid", encodedUuid)
        .build();
}

EncodedRequestText HttpRequestUpdateInfoAfterRegisterParam::getParam()
{
    // No SignedText is used here: the result is marked PlainJSON, its second member is empty, and
    // none of the object's fields are read.
    return {EncodedRequestText::Form::PlainJSON, {}};
}

EncodedRequestText HttpRequestUnifiedLoginParam::getParam()
{
    // Account logins send "up" under tag 40000015 and leave loginType out; all other types send
    // "uuid" and loginType under 40000002. Both tags are fixed here, whatever FuncTag holds.
    if (LuvoStoredLogin::isAccountLoginType(loginType)) {
        // Stored credentials given as encodedUP are sent as they are.
        if (encodedUP.isNull())
            encodedUP = HttpRequestEncoder::encodeUserNameAndPassword(username, psword);
        return SignedText()
            .number("FuncTag", 40000015)
            .number("platform", platform)
            .credential("up", encodedUP)
            .build();
    }
    // Only a null encodedUuid is filled in; an empty but non-null one counts as given. The result
    // stays in the object, so changing uuid after a build does not alter the next one unless
    // encodedUuid is reset to null. The account branch treats encodedUP the same way.
    if (encodedUuid.isNull())
        encodedUuid = HttpRequestEncoder::encodeUuid(uuid);
    return SignedText()
        .number("FuncTag", 40000002)
        .number("loginType", loginType)
        .number("platform", platform)
        .credential("uuid", encodedUuid)
        .build();
}

EncodedRequestText HttpRequestSendSMSParam::getParam()
{
    return SignedText()
        .number("FuncTag", FuncTag.toLongLong())
        .number("phoneNum", phoneNum)
        .number("platform", platform)
        .number("smsType", smsType)
        .build();
}

EncodedRequestText HttpRequestRegisterViaPhoneNumParam::getParam()
{
    // The device id is fetched while building, whereas the registration requests above take it
    // from their deviceUId field.
    return SignedText()
        .number("FuncTag", FuncTag.toLongLong())
        .number("phoneNum", phoneNum)
        .number("userId", userId)
        .text("deviceUId", deviceIdentifier())
        .text("verifyCode", verifyCode)
        .number("platform", platform)
        .build();
}

EncodedRequestText HttpRequestLookingForPasswordParam::getParam()
{
    // Neither token nor userId is sent, so the request can be built without a login; the phone
    // number and verifyCode stand in for them.
    return SignedText()
        .number("FuncTag", FuncTag.toLongLong())
        .number("phoneNum", phoneNum)
        .text("verifyCode", verifyCode)
        .number("platform", platform)
        .build();
}

EncodedRequestText HttpResetLoginNameParam::getParam()
{
    // FuncTag goes in as text here, so it is not passed through toLongLong, which would turn a
    // non-numeric value into 0. A null up falls back to the stored login, while an empty non-null
    // one is used as it is.
    return SignedText()
        .text("FuncTag", FuncTag)
        .number("loginType", loginType)
        .text("newname", newname)
        .number("platform", platform)
        .credential("token", token)
        .number("userId", userId)
        .credential("up", up.isNull() ? storedLoginUserInfo() : up)
        .build();
}

EncodedRequestText HttpRequestChangePassword::getParam()
{
    // Carries two credentials: the new password as "dp" and the stored login as "up".
    return SignedText()
        .credential("dp", HttpRequestEncoder::encodeNewPassword(newpwd))
        .number("FuncTag", 40000008)
        .number("platform", platform)
        .credential("token", token)
        .credential("up", storedLoginUserInfo())
        .number("userId", userId)
        .build();
}

EncodedRequestText HttpRequestInviteeAwardParam::getParam()
{
    return SignedText()
        .text("deviceUId", deviceIdentifier())
        .number("FuncTag", FuncTag.toLongLong())
        .number("ic", ic)
        .number("platform", platform)
        .credential("token", token)
        .number("userId", userId)
        .build();
}

EncodedRequestText HttpRequestGuestUIDParam::getParam()
{
    return SignedText()
        .number("a", a)
        .number("c", c)
        .text("deviceUId", deviceUId)
        .number("FuncTag", FuncTag.toLongLong())
        .number("platform", platform)
        .build();
}

EncodedRequestText HttpRegisterViaIdentity::getParam()
{
    // The channel is added as text, so 7 becomes "7", while the other registrations add it as a
    // number.
    return SignedText()
        .text("channel", QString::number(channel))
        .text("deviceUId", deviceUId)
        .number("FuncTag", FuncTag.toLongLong())
        .number("identity", identity)
        .number("platform", platform)
        .number("userId", userId)
        .build();
}
