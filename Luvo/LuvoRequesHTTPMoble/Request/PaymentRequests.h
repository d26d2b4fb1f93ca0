// Server functions of recharge and payment, the in-app purchase flow, props, cars and lucky
// ids, the gift list, emoticon packs, the invisible mode and the carrier's data plan.
//
// Payment requests (HttpRequestChargeParam) send the same JSON as plain ones; only their entrance
// differs (their kind). Many payment orders are declared for the routing alone and never sent.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"

#include <QStringList>

// The packages on sale: objects carrying the store's "productId".
class HttpResponseIAPProdListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, productList)
};

// A server order for one package.
class HttpResponseIAPOrderResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, orderId)
};

// A confirmed receipt: the currency credited.
class HttpResponseIAPOKResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, showMoney)
};

// The recharge screen's promotion text.
class HttpResponseRechargePromoteResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, content)
};

// Whether the user ever recharged (1), and the first recharge's rewards ({"icon", "desc"}); the
// list is invalid when the reply has none.
class HttpResponseChargedResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, isRecharged)
    LUVO_FIELD(QVariant, firstRechargeReward)
};

// The user's coupons, CouponInfo objects.
class HttpResponseCouponInfoResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, coupons)
};

class HttpRequestIAPProdListParam : public HttpRequestParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestIAPProdListParam, "10005034", HttpResponseIAPProdListResult)
};

class HttpRequestIAPParam : public HttpRequestParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestIAPParam, "10005031", HttpResponseIAPOrderResult)
    LUVO_FIELD(QString, productId)
    LUVO_FIELD(int, referrerId)
    LUVO_FIELD(int, couponId)
};

// Confirms a completed in-app purchase with its receipt.
class HttpRequestIAPOKParam : public HttpRequestParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST_CLASS(HttpRequestIAPOKParam, HttpResponseIAPOKResult)
    LUVO_FIELD(QString, orderId)
    LUVO_FIELD(QString, iphoneChargeId) // the store's transaction id
    LUVO_FIELD(QString, receiptData)
    // 1 asks the server to skip the receipt check. Set when the object is made, and only when
    // the server itself settled that this version is under review: never on the client's own
    // say-so (a review state not yet asked counts as review mode elsewhere, not here).
    Q_PROPERTY(int skipVerify READ skipVerify)
public:
    HttpRequestIAPOKParam();
    int skipVerify() const { return skipVerify_; }

private:
    int skipVerify_ = 0;
};

class HttpRequestRechargePromote : public HttpRequestParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRechargePromote, "10005014", HttpResponseRechargePromoteResult)
};

// Whether the user has ever recharged (first-recharge offer).
class HttpRequestChargedParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestChargedParam, "10005036", HttpResponseChargedResult)
};

class HttpRequestCouponInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCouponInfoParam, "10005051", HttpResponseCouponInfoResult)
};

class HttpRequestMoneyParam : public HttpRequestParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestMoneyParam, "10005030")
};

// Base of the payment orders; itself a plain request.
class HttpRequestPayParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPayParam, "10005026")
    LUVO_FIELD(int, payMoney)
};

class HttpRequestUnionPayParam : public HttpRequestPayParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnionPayParam, "10005026")
    LUVO_FIELD(int, referrerId)
    LUVO_FIELD(int, couponId)
};

class HttpRequestUnionPayResultParam : public HttpRequestParam, public HttpRequestChargeParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUnionPayResultParam, "10005027")
    LUVO_FIELD(QString, orderId)
};

class HttpRequestAliPayParam : public HttpRequestUnionPayParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestAliPayParam, "10005062")
};

class HttpRequestShenZhouFuParam : public HttpRequestUnionPayParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestShenZhouFuParam, "10005017")
    LUVO_FIELD(QString, orderId)
    LUVO_FIELD(int, cardValue)
    LUVO_FIELD(QString, cardCode)
    LUVO_FIELD(QString, cardPwd)
    LUVO_FIELD(int, cardType)
};

class HttpRequestPayPalParam : public HttpRequestUnionPayParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPayPalParam, "10005901")
    LUVO_PAYMENT_ENTRANCE(PaymentS0)
    LUVO_FIELD_INIT(int, paymentMode, 10)
    LUVO_FIELD(QString, returnUrl)
    LUVO_FIELD(QString, cancelUrl)
};

class HttpRequestWeChatParam : public HttpRequestUnionPayParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestWeChatParam, "10005901")
    LUVO_PAYMENT_ENTRANCE(PaymentS0)
    LUVO_FIELD_INIT(int, paymentMode, 22)
};

class HttpRequestPayPalSuccessParam : public HttpRequestPayParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPayPalSuccessParam, "10005902")
    LUVO_PAYMENT_ENTRANCE(PaymentS1)
    LUVO_FIELD_INIT(int, paymentMode, 10)
    LUVO_FIELD(QString, orderId)
    LUVO_FIELD(QString, tokenPaypal)
    LUVO_FIELD(QString, payerId)
};

class HttpRequestIAPSuccessParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestIAPSuccessParam, "10005023")
    LUVO_FIELD(QString, orderId)
    LUVO_FIELD(double, amount)
    LUVO_FIELD_INIT(int, paymentMode, 5)
    LUVO_FIELD(QString, iphoneChargeId)
    LUVO_FIELD(int, referrerId)
};

class HttpRequestVIP : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestVIP, "10005010")
    LUVO_FIELD(int, propId)
    LUVO_FIELD(int, periodOfValidity)
    LUVO_FIELD(int, propPrice)
    LUVO_FIELD(int, referrerId)
};

// Cars for sale, one page.
class HttpRequestBuyCar : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBuyCar, "10005011")
    LUVO_FIELD(int, pageIndex)
    LUVO_FIELD(int, numPerPage)
    LUVO_FIELD(int, orderBy)
    LUVO_FIELD(int, category)
    LUVO_FIELD(QString, sortMode)
};

// Buys a car, for oneself or as a present.
class HttpRequestBuy : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestBuy, "10005012")
    LUVO_FIELD(int, carId)
    LUVO_FIELD(int, validity)
    LUVO_FIELD(int, accessMode)
    LUVO_FIELD(int, referrerId)
    LUVO_FIELD(int, giveTo)
};

class HttpRequestMyProps : public HttpRequestUserInfoParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestMyProps, "10005019")
};

// A user's cars: objects with the TACarInfo keys.
class HttpResponseTACarResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, CarList)
};

// The cars of the user named by userId.
class HttpRequestTACar : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestTACar, "10005013", HttpResponseTACarResult)
};

class HttpRequestSetDefaultCarParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSetDefaultCarParam, "10005033")
    LUVO_FIELD(int, ucId) // the user's car
};

class HttpRequestLuckyIdListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestLuckyIdListParam, "10005052")
};

class HttpRequestSetLuckyIdParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSetLuckyIdParam, "10005046")
    LUVO_FIELD(int, luckyId)
    LUVO_FIELD(int, idType)
};

// Switches the invisible mode.
class HttpRequestSetYinshenParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSetYinshenParam, "10005057")
};

class HttpRequestGiftList : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGiftList, "10009002")
};

// Emoticon packs: the address prefixes of their pictures (icons, GIFs) and packages, and the
// packs as dictionaries named by the pack's fields.
class HttpResponseEmojListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, picFile)
    LUVO_FIELD(QString, zipFile)
    LUVO_FIELD(QVariantList, facepacks)
};

// A refused purchase of a pack whose price has changed (10013007) carries the new price.
class HttpResponseEmojPurchaseResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, newPrice)
};

class HttpRequestGetAllEmojListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGetAllEmojListParam, "20000006", HttpResponseEmojListResult)
};

class HttpRequestPurchaseEmojParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPurchaseEmojParam, "20000007", HttpResponseEmojPurchaseResult)
    LUVO_FIELD(int, facePackId)
    LUVO_FIELD(float, clientPrice)
};

// The packs the user bought.
class HttpRequestGetUserEmojPurchaseListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGetUserEmojPurchaseListParam, "20000008", HttpResponseEmojListResult)
};

// Whether the carrier data plan is ordered; sent through the carrier variant of the request
// layer (body "parameter=" and the JSON).
class HttpCheckUnicom3GOrdered : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpCheckUnicom3GOrdered, "20000005")
    LUVO_FIELD(QString, usermob) // the user's number as the carrier knows it
    LUVO_FIELD(int, openLimit)
};

// Free-data stream URLs of a room; sent through the carrier variant, whose body is the whole
// text, so the text begins with "parameter=". Signed text: flowurl (the URLs as a bracketed,
// quoted list, itself written as one JSON text), FuncTag, openLimit, platform, roomId, usermob
// (as stored in the JSON, percent escapes decoded in the signature).
class HttpGetUnicomFreeFlowAccessUrl : public HttpRequestParam, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpGetUnicomFreeFlowAccessUrl, "20000004")
    LUVO_FIELD(QString, usermob)
    LUVO_FIELD(int, roomId)
    LUVO_FIELD(QStringList, flowUrl) // the stream URLs
    LUVO_FIELD(int, openLimit)
public:
    EncodedRequestText getParam() override;
};
