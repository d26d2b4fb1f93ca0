// Request parameter objects: one class per server function, each naming the function by its
// FuncTag and declaring the function's arguments as fields.
//
// A class is declared in a few lines:
//
//   class HttpRequestFollowsParam : public HttpRequestParam {
//       Q_GADGET
//       LUVO_REQUEST(HttpRequestFollowsParam, "10003003")
//       LUVO_FIELD(int, pageIndex)
//   };
//
// A plain request goes out as the JSON of every declared field of its class chain
// (getJSONString). Three kinds change that, marked by the interfaces below, which a subclass
// inherits with its parent: a cached list is fetched from the CDN by its path, an encoded
// request sends a hand-ordered text signed with the request encoder, a payment request goes
// to the payment host. Which entrance a request takes is answered by routeOf().
//
// A request object is made for one call on whatever thread builds it, filled, sent and dropped.
#pragma once

#include "JSON/LuvoObject.h"

#include "platform/settings.h"

#include <QString>

#include <initializer_list>
#include <utility>

// A field with the value a new object starts with.
#define LUVO_FIELD_INIT(Type, name, value) \
    Q_PROPERTY(Type name MEMBER name)      \
public:                                    \
    Type name{value};

// Placed after Q_GADGET in every request class: the meta-object and the parameterless
// initializer, which sets the class's function number over the one its parent set.
#define LUVO_REQUEST(Class, funcTag)                \
    LUVO_OBJECT                                     \
public:                                             \
    Class() { FuncTag = QStringLiteral(funcTag); } \
                                                    \
private:

class HttpRequestParam : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD_INIT(int, platform, 3)
    LUVO_FIELD(QString, FuncTag) // 8 decimal digits; null in the base class
    LUVO_FIELD(int, userId)      // the logged-in user, 0 until the caller sets it
    LUVO_FIELD(QString, token)   // the logged-in user's token, null until the caller sets it
    LUVO_FIELD_INIT(int, c, Settings::storeId()) // distribution channel ("StoreID")
    LUVO_FIELD_INIT(int, a, 1)
};

// ---- Kinds ------------------------------------------------------------------------------------

// A cached list: a GET of the web host's "/CDN/output" followed by getUrl(). Only the fields
// the path names travel.
class HttpRequestCachedCDN {
public:
    virtual ~HttpRequestCachedCDN() = default;
    // "/M/<list>/I/<FuncTag>/P/<name>-<value>_.../json.js"
    virtual QString getUrl() const = 0;
};

// "/M/<list>/I/<funcTag>/P/" + the pairs as "<name>-<value>" joined by '_' + "/json.js".
QString cachedListPath(int list, const QString& funcTag,
                       std::initializer_list<std::pair<const char*, int>> pairs);

// What an encoded request gives to be sent.
struct EncodedRequestText {
    enum class Form {
        Signed,    // `text` is the signed text
        PlainJSON, // the request goes out as its getJSONString instead
        Refused,   // a credential is missing or cannot be scrambled: the request must not go out
    };
    Form form = Form::PlainJSON;
    QString text;    // Signed: the text; Refused: the name of the field at fault (never a value)

    bool isSigned() const { return form == Form::Signed; }
    bool isRefused() const { return form == Form::Refused; }
};

// An encoded request: its text is built (and the scrambled fields recomputed) on every call.
class HttpRequestEncodedParam {
public:
    virtual ~HttpRequestEncodedParam() = default;
    virtual EncodedRequestText getParam() = 0;
};

// A payment request: posted to the payment host.
class HttpRequestChargeParam {
public:
    virtual ~HttpRequestChargeParam() = default;
};

// ---- Routing ----------------------------------------------------------------------------------

enum class HttpRequestRoute {
    CachedList,      // GET of the CDN path
    Encoded,         // "parameter" = getParam() (or the JSON) to the main entrance
    PaymentS0,       // "parameter" = JSON to the payment host's "/api8/s0"
    PaymentS1,       // ... "/api8/s1"
    PaymentEntrance, // ... "/api8/entrance"
    Main,            // "parameter" = JSON to the main entrance
};

// The entrance of a request, decided in this order: cached list, encoded, the PayPal and
// WeChat orders (s0, although they inherit the charge mark), the PayPal confirmation (s1),
// any other charge request, else the main entrance.
HttpRequestRoute routeOf(const HttpRequestParam& param);
