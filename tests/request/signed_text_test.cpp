// The signed texts of the encoded requests, their refusals, and the plain JSON of the others.
#include "tests/request/request_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"

#include <functional>
#include <memory>

namespace {

using SignedTextTest = RequestTest;
using EncodedPtr = std::shared_ptr<HttpRequestEncodedParam>;

const QString kStoredUP = QStringLiteral("STORED-UP");
const QString kToken = QStringLiteral("tk-1");

template <class T>
std::shared_ptr<T> withUser(std::shared_ptr<T> param)
{
    param->userId = 10086;
    param->token = kToken;
    return param;
}

// The requests whose texts are signed: what each sends and what it signs.
struct SignedCase {
    const char* name;
    std::function<EncodedPtr()> make;
    QString json;      // members before "sv"; {up}, {uuid}, {dp}: the scrambled field, {device}
    QString signature; // the signed text, same placeholders
    const char* scrambledField = "";
    QByteArray scrambledPlain = {};
    QString prefix = {};
};
const SignedCase kSignedCases[] = {
    {"guest id: 'a' first, FuncTag among the f's",
     [] {
         auto p = std::make_shared<HttpRequestGuestUIDParam>();
         p->deviceUId = QStringLiteral("D-1");
         return p;
     },
     R"("a":1,"c":77,"deviceUId":"D-1","FuncTag":40000016,"platform":3)",
     R"(a:1c:77deviceUId:D-1FuncTag:40000016platform:3)"},
    {"registration",
     [] {
         auto p = std::make_shared<HttpRequestRegisterParam>();
         p->username = QStringLiteral("alice");
         p->psword = QStringLiteral("secret1");
         p->deviceUId = QStringLiteral("D-1");
         return p;
     },
     R"("channel":77,"deviceUId":"D-1","FuncTag":40001001,"platform":3,"up":"{up}")",
     R"(channel:77deviceUId:D-1FuncTag:40001001platform:3up:{up})", "up", "u=alice&p=secret1"},
    {"set password: the user id is the name; JSON order is not signature order",
     [] {
         auto p = withUser(std::make_shared<HttpRequestSetPasswordParam>());
         p->username = QStringLiteral("ignored");
         p->psword = QStringLiteral("secret1");
         return p;
     },
     R"("FuncTag":40000012,"platform":3,"token":"tk-1","userId":10086,"up":"{up}")",
     R"(FuncTag:40000012platform:3token:tk-1up:{up}userId:10086)", "up", "u=10086&p=secret1"},
    {"outside-platform registration: texts JSON-escaped, signed as they are",
     [] {
         auto p = std::make_shared<HttpRequestOpenPlatformRegisterParam>();
         p->uuid = QStringLiteral("oid-9");
         p->nickname = QStringLiteral("Ann \"A\" \\ 张");
         p->openPlatform = 2;
         p->gender = 1;
         p->photo = QStringLiteral("http://p/x.png");
         p->deviceUId = QStringLiteral("D-1");
         return p;
     },
     R"("channel":77,"deviceUId":"D-1","FuncTag":40001003,"gender":1,"nickname":"Ann \"A\" \\ 张","openPlatform":2,"photo":"http://p/x.png","platform":3,"uuid":"{uuid}")",
     R"(channel:77deviceUId:D-1FuncTag:40001003gender:1nickname:Ann "A" \ 张openPlatform:2photo:http://p/x.pngplatform:3uuid:{uuid})",
     "uuid", "uuid=oid-9"},
    {"login by name and password",
     [] {
         auto p = std::make_shared<HttpRequestUnifiedLoginParam>();
         p->loginType = -2;
         p->username = QStringLiteral("alice");
         p->psword = QStringLiteral("secret1");
         return p;
     },
     R"("FuncTag":40000015,"platform":3,"up":"{up}")", R"(FuncTag:40000015platform:3up:{up})", "up",
     "u=alice&p=secret1"},
    {"login with stored credentials: sent unchanged, nothing scrambled",
     [] {
         auto p = std::make_shared<HttpRequestUnifiedLoginParam>();
         p->loginType = -3;
         p->encodedUP = kStoredUP;
         return p;
     },
     R"("FuncTag":40000015,"platform":3,"up":"STORED-UP")", R"(FuncTag:40000015platform:3up:STORED-UP)"},
    {"outside-platform login",
     [] {
         auto p = std::make_shared<HttpRequestUnifiedLoginParam>();
         p->loginType = 0;
         p->uuid = QStringLiteral("oid-9");
         p->username = QStringLiteral("alice");
         p->psword = QStringLiteral("secret1");
         return p;
     },
     R"("FuncTag":40000002,"loginType":0,"platform":3,"uuid":"{uuid}")",
     R"(FuncTag:40000002loginType:0platform:3uuid:{uuid})", "uuid", "uuid=oid-9"},
    {"SMS code: a 64-bit phone number",
     [] {
         auto p = std::make_shared<HttpRequestSendSMSParam>();
         p->phoneNum = 13800138000;
         p->smsType = 8;
         return p;
     },
     R"("FuncTag":10001022,"phoneNum":13800138000,"platform":3,"smsType":8)",
     R"(FuncTag:10001022phoneNum:13800138000platform:3smsType:8)"},
    {"phone registration: the device identifier read afresh",
     [] {
         auto p = std::make_shared<HttpRequestRegisterViaPhoneNumParam>();
         p->phoneNum = 13800138000;
         p->verifyCode = QStringLiteral("4321");
         p->deviceUId = QStringLiteral("STALE");
         return p;
     },
     R"("FuncTag":40001011,"phoneNum":13800138000,"userId":0,"deviceUId":"{device}","verifyCode":"4321","platform":3)",
     R"(deviceUId:{device}FuncTag:40001011phoneNum:13800138000platform:3userId:0verifyCode:4321)"},
    {"password recovery: a missing ordinary text stays \"(null)\"",
     [] {
         auto p = std::make_shared<HttpRequestLookingForPasswordParam>();
         p->phoneNum = 13800138000;
         return p;
     },
     R"j("FuncTag":40000010,"phoneNum":13800138000,"verifyCode":"(null)","platform":3)j",
     R"(FuncTag:40000010phoneNum:13800138000platform:3verifyCode:(null))"},
    {"new login name: FuncTag quoted, stored credentials",
     [] {
         auto p = withUser(std::make_shared<HttpResetLoginNameParam>());
         p->loginType = 1;
         p->newname = QStringLiteral("new name");
         return p;
     },
     R"("FuncTag":"40000014","loginType":1,"newname":"new name","platform":3,"token":"tk-1","userId":10086,"up":"STORED-UP")",
     R"(FuncTag:40000014loginType:1newname:new nameplatform:3token:tk-1up:STORED-UPuserId:10086)"},
    {"password change: 40000008, the old password not sent",
     [] {
         auto p = withUser(std::make_shared<HttpRequestChangePassword>());
         p->newpwd = QStringLiteral("12345");
         p->oldpwd = QStringLiteral("old-secret");
         return p;
     },
     R"("dp":"{dp}","FuncTag":40000008,"platform":3,"token":"tk-1","up":"STORED-UP","userId":10086)",
     R"(dp:{dp}FuncTag:40000008platform:3token:tk-1up:STORED-UPuserId:10086)", "dp", "dp=12345"},
    {"task prize: 40000006",
     [] {
         auto p = withUser(std::make_shared<HttpCollectTheirPrizes>());
         p->taskId = 5;
         return p;
     },
     R"("FuncTag":40000006,"platform":3,"taskId":5,"token":"tk-1","userId":10086)",
     R"(FuncTag:40000006platform:3taskId:5token:tk-1userId:10086)"},
    {"invitation award",
     [] {
         auto p = withUser(std::make_shared<HttpRequestInviteeAwardParam>());
         p->ic = 321;
         return p;
     },
     R"("deviceUId":"{device}","FuncTag":40000007,"ic":321,"platform":3,"token":"tk-1","userId":10086)",
     R"(deviceUId:{device}FuncTag:40000007ic:321platform:3token:tk-1userId:10086)"},
    {"identity registration: the channel quoted",
     [] {
         auto p = std::make_shared<HttpRegisterViaIdentity>();
         p->deviceUId = QStringLiteral("D-1");
         p->identity = 2;
         p->userId = 10086;
         return p;
     },
     R"("channel":"77","deviceUId":"D-1","FuncTag":40000013,"identity":2,"platform":3,"userId":10086)",
     R"(channel:77deviceUId:D-1FuncTag:40000013identity:2platform:3userId:10086)"},
    {"carrier stream URLs: the list as one JSON text, the number decoded for signing",
     [] {
         auto p = std::make_shared<HttpGetUnicomFreeFlowAccessUrl>();
         p->usermob = QStringLiteral("%2B86%20138");
         p->roomId = 42;
         p->flowUrl = {QStringLiteral("rtmp://a/x?k=1"), QStringLiteral("rtmp://b/y")};
         p->openLimit = 1;
         return p;
     },
     R"("flowurl":"[\"rtmp://a/x?k=1\",\"rtmp://b/y\"]","FuncTag":20000004,"openLimit":1,"platform":3,"roomId":42,"usermob":"%2B86%20138")",
     R"(flowurl:["rtmp://a/x?k=1","rtmp://b/y"]FuncTag:20000004openLimit:1platform:3roomId:42usermob:+86 138)",
     "",
     {},
     QStringLiteral("parameter=")},
};

TEST_F(SignedTextTest, TextsInFieldOrderSignedInNameOrderWithSvLast)
{
    SecretStore::shared().setStringForKey(kStoredUP, QString::fromLatin1(kLoginUserInfoKey));
    for (const SignedCase& c : kSignedCases) {
        SCOPED_TRACE(c.name);
        const EncodedRequestText result = c.make()->getParam();
        ASSERT_TRUE(result.isSigned()) << result.text.toStdString();
        ASSERT_TRUE(result.text.startsWith(c.prefix));
        const auto members = orderedObject(result.text.mid(c.prefix.size()));
        ASSERT_TRUE(members) << result.text.toStdString();
        ASSERT_EQ(members->last().first, QStringLiteral("sv"));

        QString json = c.json;
        QString signature = c.signature;
        if (*c.scrambledField) {
            const QString field = QString::fromLatin1(c.scrambledField);
            QString scrambled;
            for (const auto& [name, value] : *members) {
                if (name == field)
                    scrambled = value.toString();
            }
            EXPECT_EQ(unscramble(scrambled), c.scrambledPlain);
            const QString placeholder = u'{' + field + u'}';
            json.replace(placeholder, scrambled);
            signature.replace(placeholder, scrambled);
        }
        json.replace(QStringLiteral("{device}"), deviceIdentifier());
        signature.replace(QStringLiteral("{device}"), deviceIdentifier());

        EXPECT_EQ(result.text, c.prefix + u'{' + json + QStringLiteral(",\"sv\":\"") + expectedSignature(signature) +
                                   QStringLiteral("\"}"));
    }
}

// Requests missing what they must send: the field each is refused for.
struct RefusedCase {
    const char* name;
    std::function<EncodedPtr()> make;
    const char* refusedField;
};
const RefusedCase kRefusedCases[] = {
    {"name and password too short",
     [] {
         auto p = std::make_shared<HttpRequestRegisterParam>();
         p->username = QStringLiteral("a");
         p->psword = QStringLiteral("b");
         return p;
     },
     "up"},
    {"no password",
     [] {
         auto p = std::make_shared<HttpRequestRegisterParam>();
         p->username = QStringLiteral("alice");
         return p;
     },
     "up"},
    {"set password: empty password for a short user id",
     [] {
         auto p = withUser(std::make_shared<HttpRequestSetPasswordParam>());
         p->userId = 1;
         p->psword = QStringLiteral("");
         return p;
     },
     "up"},
    {"set password without a token",
     [] {
         auto p = std::make_shared<HttpRequestSetPasswordParam>();
         p->userId = 10086;
         p->psword = QStringLiteral("secret1");
         return p;
     },
     "token"},
    {"login by name without a name",
     [] {
         auto p = std::make_shared<HttpRequestUnifiedLoginParam>();
         p->loginType = -4;
         p->psword = QStringLiteral("secret1");
         return p;
     },
     "up"},
    {"outside-platform login without an account id",
     [] {
         auto p = std::make_shared<HttpRequestUnifiedLoginParam>();
         p->loginType = 1;
         return p;
     },
     "uuid"},
    {"outside-platform registration without an account id",
     [] { return std::make_shared<HttpRequestOpenPlatformRegisterParam>(); }, "uuid"},
    {"new password of four characters",
     [] {
         auto p = withUser(std::make_shared<HttpRequestChangePassword>());
         p->newpwd = QStringLiteral("1234");
         return p;
     },
     "dp"},
    {"password change without a token",
     [] {
         auto p = std::make_shared<HttpRequestChangePassword>();
         p->newpwd = QStringLiteral("12345");
         return p;
     },
     "token"},
    {"new login name without a token", [] { return std::make_shared<HttpResetLoginNameParam>(); }, "token"},
    {"task prize without a token", [] { return std::make_shared<HttpCollectTheirPrizes>(); }, "token"},
    {"invitation award without a token", [] { return std::make_shared<HttpRequestInviteeAwardParam>(); }, "token"},
};

TEST_F(SignedTextTest, MissingCredentialsRefuseTheRequest)
{
    SecretStore::shared().setStringForKey(kStoredUP, QString::fromLatin1(kLoginUserInfoKey));
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.name);
        const EncodedRequestText result = c.make()->getParam();
        EXPECT_TRUE(result.isRefused());
        EXPECT_EQ(result.text, QString::fromLatin1(c.refusedField));
    }

    // Without stored credentials the two requests that send them are refused too.
    SecretStore::shared().removeObjectForKey(QString::fromLatin1(kLoginUserInfoKey));
    auto change = withUser(std::make_shared<HttpRequestChangePassword>());
    change->newpwd = QStringLiteral("12345");
    EXPECT_EQ(change->getParam().text, QStringLiteral("up"));
    EXPECT_EQ(withUser(std::make_shared<HttpResetLoginNameParam>())->getParam().text, QStringLiteral("up"));

    // Nor does anything go out unsigned when the encoder is not configured.
    setEncoderSetting(EncoderKeys::kSignatureSuffix, QStringLiteral("short"));
    const EncodedRequestText unsigned_ = HttpRequestGuestUIDParam().getParam();
    EXPECT_TRUE(unsigned_.isRefused());
    EXPECT_EQ(unsigned_.text, QStringLiteral("sv"));
}

TEST_F(SignedTextTest, ScrambledFieldsAreKeptOnTheObject)
{
    HttpRequestRegisterParam registration;
    registration.username = QStringLiteral("alice");
    registration.psword = QStringLiteral("secret1");
    registration.encodedUP = QStringLiteral("old");
    ASSERT_TRUE(registration.getParam().isSigned());
    EXPECT_EQ(unscramble(registration.encodedUP), QByteArray("u=alice&p=secret1")); // recomputed

    HttpRequestUnifiedLoginParam login;
    login.loginType = 0;
    login.uuid = QStringLiteral("oid-9");
    ASSERT_TRUE(login.getParam().isSigned());
    EXPECT_EQ(unscramble(login.encodedUuid), QByteArray("uuid=oid-9"));
    login.uuid = QStringLiteral("other");
    login.getParam();
    EXPECT_EQ(unscramble(login.encodedUuid), QByteArray("uuid=oid-9")); // reused once set
}

TEST_F(SignedTextTest, ReceiptCheckIsSkippedOnlyWhenTheServerSettledReviewMode)
{
    struct Case {
        QVariant haveCheckReviewState;
        QVariant reviewState;
        int skipVerify;
    };
    const Case cases[] = {
        {{}, {}, 0},                       // not asked yet: review mode for the screens, but the receipt is checked
        {true, {}, 0},                     // settled: not under review
        {{}, true, 0},                     // a review flag without the settled mark counts for nothing
        {true, false, 0}, {true, true, 1}, // the server said this version is under review
    };
    auto& defaults = UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        defaults.setObjectForKey(c.haveCheckReviewState, QStringLiteral("HaveCheckReviewState"));
        defaults.setObjectForKey(c.reviewState, QStringLiteral("ReviewState"));
        HttpRequestIAPOKParam confirmation;
        const QVariantMap json = objectOf(confirmation.getJSONString());
        EXPECT_EQ(json.value(QStringLiteral("skipVerify")), QVariant(qlonglong(c.skipVerify)))
            << c.haveCheckReviewState.toString().toStdString() << " " << c.reviewState.toString().toStdString();
    }
}

TEST_F(SignedTextTest, PlainRequestsSendTheirDeclaredFields)
{
    const QVariantMap hotWords = objectOf(HttpRequestHotWordsParam().getJSONString());
    EXPECT_EQ(
        hotWords,
        (QVariantMap{
            {"platform", 3LL}, {"FuncTag", "10002045"}, {"userId", 0LL}, {"c", qlonglong(kTestChannel)}, {"a", 1LL}}));

    // The profile details after an outside-platform registration go out as JSON, with what the
    // ancestors declare and hold.
    HttpRequestUpdateInfoAfterRegisterParam details;
    EXPECT_EQ(details.getParam().form, EncodedRequestText::Form::PlainJSON);
    details.followedIds = QStringLiteral("1,2");
    details.nickname = QStringLiteral("Ann");
    const QVariantMap json = objectOf(details.getJSONString());
    EXPECT_EQ(json.keys(), QStringList({"FuncTag", "a", "c", "channel", "city", "deviceUId", "followedIds", "gender",
                                        "nickname", "openPlatform", "platform", "userId"}));
    EXPECT_EQ(json.value("deviceUId"), deviceIdentifier());
    EXPECT_EQ(json.value("channel"), qlonglong(kTestChannel));
}

TEST_F(SignedTextTest, DeviceIdentifierStaysTheSameForTheDevice)
{
    const QString first = deviceIdentifier();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(HttpRequestGuestUIDParam().deviceUId, first);
    EXPECT_EQ(HttpRequestSendSMSParam().deviceUId, first);
}

} // namespace
