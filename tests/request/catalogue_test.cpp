// The catalogue of server functions: for every request class its function number, its route,
// its declared fields (with the values a new object starts with) and what goes on the wire.
#include "tests/request/request_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"

#include <QMetaProperty>

#include <functional>
#include <memory>

namespace {

using Route = HttpRequestRoute;

// One row of expectations. EveryRequestClass builds the object with make and checks it in two
// states: as constructed, against fields, and again after fill has overwritten its values, against
// wire. A changed starting value therefore fails on fields, while a changed path, member name or
// member order fails on wire.
struct Entry {
    // Compared with the name the object's meta-object reports at run time, so it has to be spelled
    // exactly as the class is declared.
    const char* className;
    // A factory rather than a ready object: nothing is built until the test reaches the row, and
    // by then the login value that the test stores first is in place. It also lets a row bind
    // constructor arguments.
    std::function<std::shared_ptr<HttpRequestParam>()> make;
    // Not a unique key. 20010302, 10005026 and 10005901 each stand in two rows, for different
    // classes.
    const char* funcTag;
    // The route cannot be derived from the function number: 10005026 goes to Main for
    // HttpRequestPayParam and to PaymentEntrance for HttpRequestUnionPayParam.
    Route route;
    // The fields declared beyond the six base fields, ancestors first; "name=value" for a field a
    // new object holds a value in ("$device": the device identifier).
    const char* fields;
    // Cached lists: the path of the filled object (see fill). Encoded requests: the members of the
    // signed text in order ("" when the request goes as its JSON). Others: "".
    const char* wire;
};

// The one Class token yields both the expected name and the type that is built, so the two cannot
// drift apart. The class must be constructible without arguments; one that is not needs a
// hand-written Entry, as HttpRequestSubscribeParam has for true and for false. Pass the route as a
// bare enumerator, because the macro puts Route:: in front of it.
#define REQUEST(Class, tag, route, fields, wire)                                                                       \
    Entry                                                                                                              \
    {                                                                                                                  \
#Class, [] { return std::make_shared<Class>(); }, tag, Route::route, fields, wire                              \
    }

// The paths in wire depend on the numbers fill hands out. HttpRequestRankListParam declares
// rankType, slotType and count, which become 101, 102 and 103, so its path holds
// rankType-101_slotType-102_count-103 and its starting count of 10 shows only in fields. Inherited
// fields are written out again in the row of each subclass, so a field added to an ancestor has to
// be added to its descendants' rows too, where it also shifts the numbers of the fields after it.
const Entry kCatalogue[] = {
    // Accounts, login and the application.
    REQUEST(HttpCheckName, "10001001", Main, "username", ""),
    REQUEST(HttpRequestRegisterParam, "40001001", Encoded,
            "username psword channel=77 deviceUId=$device encodedUP encodedUuid",
            "channel deviceUId FuncTag platform up sv"),
    REQUEST(HttpRequestSetPasswordParam, "40000012", Encoded,
            "username psword channel=77 deviceUId=$device encodedUP encodedUuid",
            "FuncTag platform token userId up sv"),
    REQUEST(HttpRequestOpenPlatformRegisterParam, "40001003", Encoded,
            "username psword channel=77 deviceUId=$device encodedUP encodedUuid "
            "uuid nickname openPlatform gender photo",
            "channel deviceUId FuncTag gender nickname openPlatform photo platform uuid sv"),
    REQUEST(HttpRequestUpdateInfoAfterRegisterParam, "10001008", Encoded,
            "username psword channel=77 deviceUId=$device encodedUP encodedUuid "
            "uuid nickname openPlatform gender photo followedIds city",
            ""),
    REQUEST(HttpRequestUnifiedLoginParam, "10001013", Encoded,
            "username psword channel=77 deviceUId=$device encodedUP encodedUuid loginType uuid phoneNum",
            "FuncTag loginType platform uuid sv"),
    REQUEST(HttpRequestSendSMSParam, "10001022", Encoded, "phoneNum smsType deviceUId=$device",
            "FuncTag phoneNum platform smsType sv"),
    REQUEST(HttpRequestRegisterViaPhoneNumParam, "40001011", Encoded, "phoneNum verifyCode deviceUId=$device",
            "FuncTag phoneNum userId deviceUId verifyCode platform sv"),
    REQUEST(HttpRequestLookingForPasswordParam, "40000010", Encoded, "phoneNum verifyCode",
            "FuncTag phoneNum verifyCode platform sv"),
    REQUEST(HttpResetLoginNameParam, "40000014", Encoded, "loginType newname",
            "FuncTag loginType newname platform token userId up sv"),
    REQUEST(HttpRequestChangePassword, "10001005", Encoded, "newpwd oldpwd", "dp FuncTag platform token up userId sv"),
    REQUEST(HttpRequestBindingPhoneParam, "10001018", Main, "phoneNum verifyCode", ""),
    REQUEST(HttpRequestUnbindPhoneParam, "10001042", Main, "phoneNum", ""),
    REQUEST(HttpRequestBindingQQParam, "10001014", Main, "uuid nickname", ""),
    REQUEST(HttpRequestBindingSinaWeiboParam, "10001015", Main, "uuid nickname", ""),
    REQUEST(HttpRequestUnbindingQQParam, "10001016", Main, "", ""),
    REQUEST(HttpRequestUnbindingSinaWeiboParam, "10001017", Main, "", ""),
    REQUEST(HttprequestGetBindAccountParam, "10001043", Main, "", ""),
    REQUEST(HttpRequestQQVipInfoParam, "10001027", Main, "expireTime", ""),
    REQUEST(HttpRequestInviteeAwardParam, "40000007", Encoded, "ic", "deviceUId FuncTag ic platform token userId sv"),
    REQUEST(HttpRequestLogoutParam, "10001025", Main, "", ""),
    REQUEST(HttpRequestGuestUIDParam, "40000016", Encoded, "deviceUId=$device", "a c deviceUId FuncTag platform sv"),
    REQUEST(HttpRequestGuestLoginParam, "10007006", Main, "channel", ""),
    REQUEST(HttpRequestDeviceAndIPAInfoParam, "10007003", Main,
            "imei screenWidth screenHeight ipVersion ipSource osVer model mac", ""),
    REQUEST(HttpRequestBindUserParam, "10005035", Main, "gtClientId", ""),
    REQUEST(HttpRequestReviewingParam, "10007005", Main, "", ""),
    REQUEST(HttpRequestVersion, "10007002", Main, "versionCode versionName sdkVersion", ""),
    REQUEST(HttpRequestFeedback, "10007001", Main, "content", ""),
    REQUEST(HttpRegisterViaIdentity, "40000013", Encoded, "deviceUId=$device identity channel=77",
            "channel deviceUId FuncTag identity platform userId sv"),

    // Hall, room lists, rankings, search and contests.
    REQUEST(HttpRequestHallPartsParam, "20010301", CachedList, "", "/M/3/I/20010301/P/platform-3_c-77_a-1/json.js"),
    REQUEST(HttpRequestRoomListParam, "10002002", CachedList, "catalogId start offset",
            "/M/3/I/10002002/P/catalogId-101_start-102_offset-103_platform-3_c-77_a-1/json.js"),
    REQUEST(HttpRequestSubCataListPartsParam, "20010303", CachedList, "cataId",
            "/M/3/I/20010303/P/platform-3_c-77_a-1_cataId-101/json.js"),
    REQUEST(HttpRequestSubCataRoomListPartsParam, "20010302", Main, "cataId start offset cityId", ""),
    REQUEST(HttpRequestSubCataRoomListCDNPartsParam, "20010302", CachedList, "cataId start offset cityId",
            "/M/3/I/20010302/P/platform-3_cataId-101_start-102_offset-103_cityId-104_c-77_a-1/json.js"),
    REQUEST(HttpRequestActivityParam, "10002006", CachedList, "isTop=1",
            "/M/1440/I/10002006/P/isTop-101_platform-3_c-77_a-1/json.js"),
    REQUEST(HttpRequestRankListParam, "10002004", CachedList, "rankType slotType count=10",
            "/M/30/I/10002004/P/rankType-101_slotType-102_count-103_platform-3_c-77_a-1/json.js"),
    REQUEST(HttpRequestThisWeekGiftListParam, "10002009", CachedList, "userType",
            "/M/30/I/10002009/P/platform-3_userType-101_c-77_a-1/json.js"),
    REQUEST(HttpRequestLastWeekGiftListParam, "10002010", CachedList, "userType",
            "/M/180/I/10002010/P/platform-3_userType-101_c-77_a-1/json.js"),
    REQUEST(HttpRequestFansRankListParam, "10003013", CachedList, "slotType",
            "/M/30/I/10003013/P/slotType-101_userId-9_platform-3_c-77_a-1/json.js"),
    REQUEST(HttpRequestMCGiftRankListParam, "10005025", Main, "", ""),
    REQUEST(HttpRequestForecastParam, "10002030", Main, "startTime count=10 isHall", ""),
    Entry{"HttpRequestSubscribeParam", [] { return std::make_shared<HttpRequestSubscribeParam>(true); }, "10002034",
          Route::Main, "actId", ""},
    Entry{"HttpRequestSubscribeParam", [] { return std::make_shared<HttpRequestSubscribeParam>(false); }, "10002035",
          Route::Main, "actId", ""},
    REQUEST(HttpRequestViewedRoomParam, "10002033", Main, "userIds", ""),
    REQUEST(HttpRequestMyManagedParam, "10003012", Main, "", ""),
    REQUEST(HttpRequestEachProvinceNewActorsParam, "10002036", Main, "", ""),
    REQUEST(HttpRequestProvinceRoomParam, "10002037", Main, "area start offset", ""),
    REQUEST(HttpRequestSearchParam, "10002008", Main, "fuzzyString", ""),
    REQUEST(HttpRequestHotWordsParam, "10002045", Main, "", ""),
    REQUEST(HttpGetDiscoverCount, "10002046", Main, "", ""),
    REQUEST(HttpRequestGameStatusParam, "20020055", Main, "", ""),
    REQUEST(HttpRequestGameListParam, "20020054", Main, "", ""),
    REQUEST(HttpRequestCompetitionListParam, "10002025", Main, "start offset", ""),
    REQUEST(HttpRequestPlayListParam, "10002026", Main, "matchId", ""),
    REQUEST(HttpRequestPeriodMatchPlayResult, "10002027", Main, "start offset playId", ""),
    REQUEST(HttpRequestUserEnterParam, "10002028", Main, "matchId", ""),
    REQUEST(HttpRequestSignUpParam, "10002022", Main, "phone qq age city matchId", ""),
    REQUEST(HttpRequestVoteParam, "10002023", Main, "playId playerId", ""),
    REQUEST(HttpRequestPlayerInfoParam, "10002024", Main, "playerId", ""),
    REQUEST(HttpRequestTopMatchParam, "10002029", Main, "", ""),
    REQUEST(HttpRequestGetPlayerLiveStatusParam, "10005042", Main, "", ""),

    // Purchases, payments, props, gifts and carrier plans.
    REQUEST(HttpRequestIAPProdListParam, "10005034", PaymentEntrance, "", ""),
    REQUEST(HttpRequestIAPParam, "10005031", PaymentEntrance, "productId referrerId couponId", ""),
    REQUEST(HttpRequestIAPOKParam, "10005032", PaymentEntrance, "orderId iphoneChargeId receiptData skipVerify=0", ""),
    REQUEST(HttpRequestRechargePromote, "10005014", PaymentEntrance, "", ""),
    REQUEST(HttpRequestChargedParam, "10005036", Main, "", ""),
    REQUEST(HttpRequestCouponInfoParam, "10005051", Main, "", ""),
    REQUEST(HttpRequestMoneyParam, "10005030", PaymentEntrance, "", ""),
    REQUEST(HttpRequestPayParam, "10005026", Main, "payMoney", ""),
    REQUEST(HttpRequestUnionPayParam, "10005026", PaymentEntrance, "payMoney referrerId couponId", ""),
    REQUEST(HttpRequestUnionPayResultParam, "10005027", PaymentEntrance, "orderId", ""),
    REQUEST(HttpRequestAliPayParam, "10005062", PaymentEntrance, "payMoney referrerId couponId", ""),
    REQUEST(HttpRequestShenZhouFuParam, "10005017", PaymentEntrance,
            "payMoney referrerId couponId orderId cardValue cardCode cardPwd cardType", ""),
    REQUEST(HttpRequestPayPalParam, "10005901", PaymentS0,
            "payMoney referrerId couponId paymentMode=10 returnUrl cancelUrl", ""),
    REQUEST(HttpRequestWeChatParam, "10005901", PaymentS0, "payMoney referrerId couponId paymentMode=22", ""),
    REQUEST(HttpRequestPayPalSuccessParam, "10005902", PaymentS1, "payMoney paymentMode=10 orderId tokenPaypal payerId",
            ""),
    REQUEST(HttpRequestIAPSuccessParam, "10005023", Main, "orderId amount paymentMode=5 iphoneChargeId referrerId", ""),
    REQUEST(HttpRequestVIP, "10005010", Main, "propId periodOfValidity propPrice referrerId", ""),
    REQUEST(HttpRequestBuyCar, "10005011", Main, "pageIndex numPerPage orderBy category sortMode", ""),
    REQUEST(HttpRequestBuy, "10005012", Main, "carId validity accessMode referrerId giveTo", ""),
    REQUEST(HttpRequestMyProps, "10005019", Main, "", ""),
    REQUEST(HttpRequestTACar, "10005013", Main, "", ""),
    REQUEST(HttpRequestSetDefaultCarParam, "10005033", Main, "ucId", ""),
    REQUEST(HttpRequestLuckyIdListParam, "10005052", Main, "", ""),
    REQUEST(HttpRequestSetLuckyIdParam, "10005046", Main, "luckyId idType", ""),
    REQUEST(HttpRequestSetYinshenParam, "10005057", Main, "", ""),
    REQUEST(HttpRequestGiftList, "10009002", Main, "", ""),
    REQUEST(HttpRequestGetAllEmojListParam, "20000006", Main, "", ""),
    REQUEST(HttpRequestPurchaseEmojParam, "20000007", Main, "facePackId clientPrice", ""),
    REQUEST(HttpRequestGetUserEmojPurchaseListParam, "20000008", Main, "", ""),
    REQUEST(HttpCheckUnicom3GOrdered, "20000005", Main, "usermob openLimit", ""),
    REQUEST(HttpGetUnicomFreeFlowAccessUrl, "20000004", Encoded, "usermob roomId flowUrl openLimit",
            "parameter= flowurl FuncTag openLimit platform roomId usermob sv"),

    // Profiles, follows, photos and families.
    REQUEST(HttpRequestUserInfoParam, "10005001", Main, "", ""),
    REQUEST(HttpRequestUpdateMyInfoParam, "10005002", Main, "nickname gender city", ""),
    REQUEST(HttpRequestFollowUserParam, "10003001", Main, "followedIds", ""),
    REQUEST(HttpRequestUnFollowUserParam, "10003002", Main, "canceledId", ""),
    REQUEST(HttpRequestCheckFollowParam, "10003014", Main, "followedId", ""),
    REQUEST(HttpRequestFollowsParam, "10003003", Main, "pageIndex", ""),
    REQUEST(HttpRequestFansParam, "10003004", Main, "pageIndex", ""),
    REQUEST(HttpRequestSubscribeNotificationParam, "10003017", Main, "roomId", ""),
    REQUEST(HttpRequestCancelNotificationParam, "10003018", Main, "roomId", ""),
    REQUEST(HttpRequestCheckNotificationParam, "10003019", Main, "roomId", ""),
    REQUEST(HttpRequestReportParam, "10003016", Main, "reportId roomId newsId reason", ""),
    REQUEST(HttpRequestDeletePhotoParam, "10004002", Main, "photoId", ""),
    REQUEST(HttpRequestUploadPhotoParam, "10004001", Main, "pictureType", ""),
    REQUEST(HttpRequestNewUploadPhotoParam, "10004012", Main, "pictureType localUrl", ""),
    REQUEST(HttpRequestNewUploadSuccessParam, "10004013", Main, "pictureType url", ""),
    REQUEST(HttpRequestNewUploadFileParam, "10004014", Main, "fileType localUrl", ""),
    REQUEST(HttpRequestAlbumParam, "10004003", Main, "pageIndex=-1", ""),
    REQUEST(HttpRequestFamilyListParam, "10008001", Main, "start offset", ""),
    REQUEST(HttpRequestFamilyInfoParam, "10008002", Main, "familyId", ""),
    REQUEST(HttpRequestFamilyRankListParam, "10008003", Main, "familyId rankType slotType", ""),
    REQUEST(HttpRequestFamilyActorListParam, "10008004", Main, "start offset familyId", ""),
    REQUEST(HttpRequestJoinFamilyParam, "10008005", Main, "familyId", ""),
    REQUEST(HttpRequestQuitFamilyParam, "10008007", Main, "familyId", ""),
    REQUEST(HttpRequestMyFamilyInfoParam, "10008006", Main, "", ""),
    REQUEST(HttpRequestBuyFamilyMedalParam, "10008021", Main, "familyId period medalId", ""),

    // News, messages and tasks.
    REQUEST(HttpRequestUserNewsParam, "10006004", Main, "pageIndex countPerPage inRoom version", ""),
    REQUEST(HttpRequestNewsInfoParam, "10006012", Main, "newsId version", ""),
    REQUEST(HttpRequestPublishNewsParam, "10006002", Main, "type content mediaType mediaUrl imageUrl mediaDur", ""),
    REQUEST(HttpRequestDeleteNewsParam, "10006003", Main, "newsId", ""),
    REQUEST(HttpRequestCommentsParam, "10006007", Main, "newsId start offset", ""),
    REQUEST(HttpRequestAddCommentParam, "10006005", Main, "newsId toUserId content", ""),
    REQUEST(HttpRewardsParam, "10006013", Main, "newsId rewardCount", ""),
    REQUEST(HttpRequestRewardPromptsParam, "10006016", Main, "", ""),
    REQUEST(HttpRequestRewardTop20Param, "10006015", Main, "newsId", ""),
    REQUEST(HttpRequestRecommendNewsListParam, "10006014", Main, "pageIndex countPerPage refresh", ""),
    REQUEST(HttpRequestHotShotsParam, "10006017", Main, "tagId pageIndex countPerPage", ""),
    REQUEST(HttpRequestHotShotsCategoryParam, "10006018", Main, "more", ""),
    REQUEST(HttpRequestUserMessageListParam, "10006101", Main, "perPageCount curPage maxType=6", ""),
    REQUEST(HttpRequestFetchMessageParam, "10006104", Main,
            "perPageCount curPage maxType=6 msgType startTime lastReadTime", ""),
    REQUEST(HttpRequestMsgCountParam, "10006102", Main, "maxType=6", ""),
    REQUEST(HttpRequestDeleteMessageParam, "10006103", Main, "deleteType context msgType", ""),
    REQUEST(HttpRequestTask, "10005020", Main, "", ""),
    REQUEST(HttpRequestCompleteTask, "10005021", Main, "taskId", ""),
    REQUEST(HttpCollectTheirPrizes, "10005022", Encoded, "taskId", "FuncTag platform taskId token userId sv"),
    REQUEST(HttpRandomAnchor, "10003015", Main, "", ""),
};

// The test adds these to a row's own fields to get the full set of JSON keys. Their order here is
// free, since both sides are sorted before they are compared, but the set has to match what the
// base class puts in its JSON.
const QStringList kBaseFields = {"platform", "FuncTag", "userId", "token", "c", "a"};

// The fields declared by the object's class and its ancestors below the base, ancestors first.
QList<QMetaProperty> declaredFields(const HttpRequestParam& param)
{
    // The walk starts at the object's own class and climbs, so the classes arrive youngest first,
    // the reverse of the order the table uses.
    QList<QMetaProperty> fields;
    // Stopping at the base's meta-object by address leaves the base fields out; they are checked
    // separately through kBaseFields.
    for (const QMetaObject* cls = param.metaObject(); cls != &HttpRequestParam::staticMetaObject;
         cls = cls->superClass()) {
        // propertyOffset is the index of the first property the class itself declares. Starting
        // there skips the inherited ones, which would otherwise be collected again at each level.
        QList<QMetaProperty> own;
        for (int i = cls->propertyOffset(); i < cls->propertyCount(); ++i)
            own.append(cls->property(i));
        // Putting the class's own fields in front of those gathered so far turns the climb around:
        // the last class visited, the oldest ancestor, ends up first, while the order inside each
        // class is kept.
        fields = own + fields;
    }
    // Empty for a class that declares nothing beyond the base, which matches a row whose fields
    // text is "".
    return fields;
}

// Tells whether a value is what a field holds when nothing was assigned to it. It is used for the
// names in a row that carry no "=value".
bool holdsNothing(const QVariant& value)
{
    // Texts are tested with isNull and not isEmpty, so a field that starts as an empty but
    // non-null string does not pass as unset. Numbers count as unset at zero, and flags at false,
    // which converts to 0.0.
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().isNull();
    case QMetaType::QStringList: return value.toStringList().isEmpty();
    default: return value.toDouble() == 0.0;
    }
}

// Gives the base fields a user and every other writable field a value of its own: numbers
// 101, 102, ... in declaration order, texts "text-<n>", lists ["text-<n>"].
void fill(HttpRequestParam& param)
{
    // declaredFields leaves out the base fields, so these two are set directly. The 9 reappears as
    // userId-9 in the path of HttpRequestFansRankListParam. platform, c and a keep their starting
    // values, which is why the paths carry platform-3 and a-1.
    param.userId = 9;
    param.token = QStringLiteral("tk");
    // Three digits and a different number per field make swapped fields visible in a path, and
    // keep them apart from starting values such as 10 or 77.
    int n = 101;
    for (const QMetaProperty& field : declaredFields(param)) {
        // A read-only field is passed over before n is raised, so it uses up no number and the
        // next writable field takes the one it would have had.
        if (!field.isWritable())
            continue;
        // Built from the same counter as the numbers, so a text field in second place gets
        // text-102 even when the first field is a number.
        const QString text = QStringLiteral("text-%1").arg(n);
        // The declared type of the property decides, not the value it holds now, so a string that
        // is still null gets a text.
        switch (field.metaType().id()) {
        case QMetaType::QString: field.writeOnGadget(&param, text); break;
        case QMetaType::QStringList: field.writeOnGadget(&param, QStringList{text}); break;
        // The int is converted to the property's own type on writing, so this branch serves wider
        // integers, floating-point numbers and flags as well; a flag simply becomes true.
        default: field.writeOnGadget(&param, n); break;
        }
        ++n;
    }
}

// Reduces a filled request to the text its row gives in wire: the path for a cached list, the
// member names for a signed request, nothing for the rest. Failures come back as marked texts that
// match no row, so the comparison in the test prints the cause.
QString wireOf(HttpRequestParam& param)
{
    // The object's type picks the branch here, independently of routeOf, which the test checks on
    // its own.
    if (auto* cached = dynamic_cast<HttpRequestCachedCDN*>(&param))
        return cached->getUrl();
    auto* encoded = dynamic_cast<HttpRequestEncodedParam*>(&param);
    // Neither cached nor encoded. The null string returned compares equal to the "" in the row,
    // because QString treats null and empty as equal.
    if (encoded == nullptr)
        return {};
    const EncodedRequestText result = encoded->getParam();
    // An unsigned result has two meanings. A refusal is reported with its text, while a request
    // that goes out as plain JSON gives an empty string, the case of
    // HttpRequestUpdateInfoAfterRegisterParam, which is on the Encoded route with "" in wire.
    if (!result.isSigned())
        return result.isRefused() ? QStringLiteral("refused: ") + result.text : QString();
    QStringList keys;
    QString text = result.text;
    // One request puts this prefix before its JSON. It is recorded as if it were the first key,
    // hence the "parameter= flowurl FuncTag" start of the HttpGetUnicomFreeFlowAccessUrl row, and
    // then cut off, since the text would not parse with it.
    if (text.startsWith(QStringLiteral("parameter="))) {
        keys.append(QStringLiteral("parameter="));
        text.remove(0, keys.last().size());
    }
    // The order of the members is part of what is checked, so the text is not read into a
    // QJsonObject, whose keys come back sorted.
    const auto members = orderedObject(text);
    if (!members)
        return QStringLiteral("not JSON: ") + text;
    // Only the names are kept. The values of members such as sv and up are the subject of the
    // encoder tests.
    for (const auto& member : *members)
        keys.append(member.first);
    return keys.join(u' ');
}

using CatalogueTest = RequestTest;

// The order inside the loop matters: starting values have to be read before fill replaces them,
// and the JSON and wire checks need the filled object. EXPECT failures let the remaining rows run.
TEST_F(CatalogueTest, EveryRequestClass)
{
    // Set once, before any request is built or encoded. HttpResetLoginNameParam and
    // HttpRequestChangePassword have an up member in their signed text though they declare no
    // field of that name.
    SecretStore::shared().setStringForKey(QStringLiteral("STORED-UP"), QString::fromLatin1(kLoginUserInfoKey));
    for (const Entry& entry : kCatalogue) {
        // The class name alone would not identify a row, as HttpRequestSubscribeParam appears with
        // 10002034 and with 10002035.
        SCOPED_TRACE(std::string(entry.className) + " " + entry.funcTag);
        const std::shared_ptr<HttpRequestParam> param = entry.make();
        // A class that lacks its own meta-object macro would report its ancestor's name here, and
        // the fields it adds would be missing from declaredFields.
        EXPECT_STREQ(param->metaObject()->className(), entry.className);
        EXPECT_EQ(param->FuncTag, QString::fromLatin1(entry.funcTag));
        EXPECT_EQ(routeOf(*param), entry.route);

        // Declared fields in order, and what a new object holds in them.
        QStringList names;
        QStringList expectedNames;
        // SkipEmptyParts matters for rows without fields: splitting "" would otherwise give one
        // blank name, and the lookup below would stop the test.
        for (const QString& spec : QString::fromLatin1(entry.fields).split(u' ', Qt::SkipEmptyParts)) {
            // The part before the first equals sign, or the whole spec when there is none:
            // "pageIndex=-1" gives pageIndex, and "start" gives start.
            const QString name = spec.section(u'=', 0, 0);
            expectedNames.append(name);
            const int index = param->metaObject()->indexOfProperty(name.toLatin1().constData());
            // property() needs a valid index and indexOfProperty answers -1 for an unknown name.
            // ASSERT leaves the whole test, so the rows after a misspelt field are not run.
            ASSERT_GE(index, 0) << name.toStdString();
            // Read while the object is still as constructed; after fill this would see 101 and its
            // successors.
            const QVariant value = param->metaObject()->property(index).readOnGadget(param.get());
            if (spec.contains(u'=')) {
                QString expected = spec.section(u'=', 1);
                // The identifier is known only at run time, so the table holds a marker that is
                // replaced here.
                if (expected == QStringLiteral("$device"))
                    expected = deviceIdentifier();
                // Compared as text, so the row can write channel=77 or pageIndex=-1 without saying
                // whether the field is a number or a string.
                EXPECT_EQ(value.toString(), expected) << name.toStdString();
            } else {
                EXPECT_TRUE(holdsNothing(value)) << name.toStdString();
            }
        }
        // The loop above looks up only the names the row lists. This second list comes from the
        // class, so a field missing from the row is noticed too.
        for (const QMetaProperty& field : declaredFields(*param))
            names.append(QString::fromLatin1(field.name()));
        // A comparison in order: fields that are all present but declared in another sequence
        // fail, as they would also change the numbers given by fill.
        EXPECT_EQ(names, expectedNames);
        EXPECT_EQ(param->platform, 3);
        EXPECT_EQ(param->c, kTestChannel);
        EXPECT_EQ(param->a, 1);

        // Filled, its JSON holds the base fields and every declared one.
        fill(*param);
        // The keys are sorted because only the set counts here; the order on the wire is checked
        // through wireOf. Names from the row are expected whether or not fill could write them.
        QStringList jsonKeys = objectOf(param->getJSONString()).keys();
        QStringList allFields = kBaseFields + expectedNames;
        jsonKeys.sort();
        allFields.sort();
        EXPECT_EQ(jsonKeys, allFields);

        // For rows with "" this checks that the object yields neither a path nor a signed text.
        EXPECT_EQ(wireOf(*param), QString::fromLatin1(entry.wire));
    }
}

} // namespace
