// Request parameter objects: one class per server function, each naming the function by its
// FuncTag, the class its reply is read into, and the function's arguments as fields.
//
// A class is declared in a few lines:
//
//   class HttpRequestRoomListParam : public HttpRequestParam, public HttpRequestCachedCDN {
//       Q_GADGET
//       LUVO_REQUEST(HttpRequestRoomListParam, "10002002", HttpResponseRoomListResult)
//       LUVO_FIELD(int, catalogId)
//   public:
//       QString getUrl() const override;
//   };
//
// A plain request goes out as the JSON of every declared field of its class chain
// (getJSONString) to the main entrance. The kind interfaces below change that, and a subclass
// inherits its parent's kind: a cached list is fetched from the CDN by its path, an encoded
// request sends a hand-ordered text signed with the request encoder, a payment request goes to
// a payment entrance. LUVO_REQUEST reads the kind off the class's bases when the class is
// compiled, so the road a request takes (route()) never depends on a lookup at run time.
//
// A request object is made for one call on whatever thread builds it, filled, sent and dropped.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include "platform/settings.h"

#include <QString>

#include <initializer_list>
#include <type_traits>
#include <utility>

// A field with the value a new object starts with.
#define LUVO_FIELD_INIT(Type, name, value)                                                                             \
    Q_PROPERTY(Type name MEMBER name)                                                                                  \
public:                                                                                                                \
    Type name{value};

// Placed after Q_GADGET in every request class: the meta-object, the parameterless initializer
// (which sets the class's function number over the one its parent set), the reply class
// (HttpResponseResult when none is named) and the kind the class's bases declare.
#define LUVO_REQUEST(Class, funcTag, ...)                                                                              \
    LUVO_REQUEST_CLASS(Class, __VA_ARGS__)                                                                             \
public:                                                                                                                \
    Class()                                                                                                            \
    {                                                                                                                  \
        FuncTag = QStringLiteral(funcTag);                                                                             \
    }                                                                                                                  \
                                                                                                                       \
private:

// The same for a class that writes its own initializers and sets FuncTag there.
#define LUVO_REQUEST_CLASS(Class, ...)                                                                                 \
    LUVO_OBJECT                                                                                                        \
public:                                                                                                                \
    using Reply = HttpReplyClass<__VA_ARGS__>::type;                                                                   \
    HttpRequestKind kind() const override                                                                              \
    {                                                                                                                  \
        return declaredKind<Class>();                                                                                  \
    }                                                                                                                  \
    QString cdnPath() const override                                                                                   \
    {                                                                                                                  \
        return cdnPathOf<Class>(*this);                                                                                \
    }                                                                                                                  \
    EncodedRequestText encodedText() override                                                                          \
    {                                                                                                                  \
        return encodedTextOf<Class>(*this);                                                                            \
    }                                                                                                                  \
                                                                                                                       \
private:

// Placed in a payment class whose orders go to another payment entrance than its parent's.
#define LUVO_PAYMENT_ENTRANCE(route)                                                                                   \
public:                                                                                                                \
    static constexpr HttpRequestRoute kPaymentEntrance = HttpRequestRoute::route;                                      \
                                                                                                                       \
private:

enum class HttpRequestRoute {
    CachedList,      // GET of the CDN path
    Encoded,         // "parameter" = getParam() (or the JSON) to the main entrance
    PaymentS0,       // "parameter" = JSON to the payment host's "/api8/s0"
    PaymentS1,       // ... "/api8/s1"
    PaymentEntrance, // ... "/api8/entrance"
    Main,            // "parameter" = JSON to the main entrance
    Undeclared,      // the class did not declare its own kind: the request must not go out
};

// What an encoded request gives to be sent.
struct EncodedRequestText {
    enum class Form {
        Signed,    // `text` is the signed text
        PlainJSON, // the request goes out as its getJSONString instead
        Refused,   // a credential is missing or cannot be scrambled: the request must not go out
    };
    Form form = Form::PlainJSON;
    QString text; // Signed: the text; Refused: the name of the field at fault (never a value)

    bool isSigned() const { return form == Form::Signed; }
    bool isRefused() const { return form == Form::Refused; }
};

// The kind a request class declares, and which class declared it.
struct HttpRequestKind {
    HttpRequestRoute route = HttpRequestRoute::Main;
    const QMetaObject* declaredBy = nullptr;
};

class HttpRequestParam : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD_INIT(int, platform, 3)
    LUVO_FIELD(QString, FuncTag)                 // 8 decimal digits; null in the base class
    LUVO_FIELD(int, userId)                      // the logged-in user (or the user asked about), 0 until set
    LUVO_FIELD(QString, token)                   // the logged-in user's token, null until set
    LUVO_FIELD_INIT(int, c, Settings::storeId()) // distribution channel ("StoreID")
    LUVO_FIELD_INIT(int, a, 1)

public:
    using Reply = HttpResponseResult;

    // Written by LUVO_REQUEST for every class; the base itself is a plain request.
    virtual HttpRequestKind kind() const { return {HttpRequestRoute::Main, &staticMetaObject}; }
    // A cached list's CDN path; null for the other kinds.
    virtual QString cdnPath() const { return {}; }
    // An encoded request's text, built anew on every call; PlainJSON for the other kinds.
    virtual EncodedRequestText encodedText() { return {}; }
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
QString cachedListPath(int list, const QString& funcTag, std::initializer_list<std::pair<const char*, int>> pairs);

// An encoded request: its text is built (and the scrambled fields recomputed) on every call.
class HttpRequestEncodedParam {
public:
    virtual ~HttpRequestEncodedParam() = default;
    virtual EncodedRequestText getParam() = 0;
};

// A payment request: posted to the payment host's main payment entrance, or to the one a class
// names with LUVO_PAYMENT_ENTRANCE.
class HttpRequestChargeParam {
public:
    virtual ~HttpRequestChargeParam() = default;
    static constexpr HttpRequestRoute kPaymentEntrance = HttpRequestRoute::PaymentEntrance;
};

// ---- Routing ----------------------------------------------------------------------------------

// The reply class named in LUVO_REQUEST, or the plain result.
template <class... Reply>
struct HttpReplyClass {
    using type = HttpResponseResult;
};
template <class Reply>
struct HttpReplyClass<Reply> {
    static_assert(std::is_base_of_v<HttpResponseResult, Reply>, "a reply class derives from HttpResponseResult");
    using type = Reply;
};

// The kind of class T, decided in this order: cached list, encoded, a payment entrance (the
// charge mark's, or the one the class or an ancestor names), else the main entrance.
template <class T>
constexpr HttpRequestKind declaredKind()
{
    HttpRequestRoute route = HttpRequestRoute::Main;
    if constexpr (std::is_base_of_v<HttpRequestCachedCDN, T>)
        route = HttpRequestRoute::CachedList;
    else if constexpr (std::is_base_of_v<HttpRequestEncodedParam, T>)
        route = HttpRequestRoute::Encoded;
    else if constexpr (requires { T::kPaymentEntrance; })
        route = T::kPaymentEntrance;
    return {route, &T::staticMetaObject};
}

template <class T>
QString cdnPathOf(const T& request)
{
    if constexpr (std::is_base_of_v<HttpRequestCachedCDN, T>)
        return static_cast<const HttpRequestCachedCDN&>(request).getUrl();
    else
        return {};
}

template <class T>
EncodedRequestText encodedTextOf(T& request)
{
    if constexpr (std::is_base_of_v<HttpRequestEncodedParam, T>)
        return static_cast<HttpRequestEncodedParam&>(request).getParam();
    else
        return {};
}

// The entrance of a request: the kind its own class declares. Undeclared for an object whose
// class was declared without LUVO_REQUEST (it would take its parent's road).
HttpRequestRoute routeOf(const HttpRequestParam& param);
