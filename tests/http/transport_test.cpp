// The request layer against the devserver: where each kind of request object goes and in which
// form, what the caller sees when the exchange fails, and the asynchronous form's one report.
#include "tests/http/request_call_classes.h"
#include "tests/http/scoped_setting.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpAsyncRequest.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <memory>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

// A loopback port nobody listens on.
quint16 closedPort()
{
    // Port 0 lets the system choose a free port. The number has to be read before close(), after
    // which serverPort() returns 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

struct RouteCase {
    const char* name;
    // A factory instead of a finished object: a QList copies its entries and a unique_ptr cannot
    // be copied. It also gives every case a fresh request.
    std::function<std::unique_ptr<HttpRequestParam>()> make;
    QByteArray method;
    QString path; // "" for the cached list: "/CDN/output" + getUrl()
};

} // namespace

class HttpTransportTest : public DevServerTest {};

TEST_F(HttpTransportTest, EveryKindGoesToItsEntranceInItsForm)
{
    const QList<RouteCase> cases = {
        {"cached list",
         [] {
             auto p = std::make_unique<HttpRequestRoomListParam>();
             p->catalogId = 3;
             p->start = 0;
             p->offset = 20;
             // The user id and token are filled in on purpose, so that the check below can show
             // that the token does not leak into the cached list's address.
             p->userId = 77;
             p->token = "secret";
             return std::unique_ptr<HttpRequestParam>(std::move(p));
         },
         "GET", ""},
        {"encoded, signed", [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestGuestUIDParam); }, "POST",
         "/viHall/entrance"},
        {"encoded, plain JSON",
         [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestUpdateInfoAfterRegisterParam); }, "POST",
         "/viHall/entrance"},
        {"PayPal order", [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestPayPalParam); }, "POST",
         "/api8/s0"},
        {"WeChat order", [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestWeChatParam); }, "POST",
         "/api8/s0"},
        {"PayPal confirmation", [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestPayPalSuccessParam); },
         "POST", "/api8/s1"},
        {"charge", [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestUnionPayParam); }, "POST",
         "/api8/entrance"},
        {"plain", [] { return std::unique_ptr<HttpRequestParam>(new HttpRequestLogoutParam); }, "POST",
         "/viHall/entrance"},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        std::unique_ptr<HttpRequestParam> param = c.make();
        const QString reply = HttpSyncRequest::requestWithPostObject(*param);
        // Null stands for a failed exchange. An empty text is still an answer, which is why only
        // the cached list is also required to have content.
        EXPECT_FALSE(reply.isNull());
        const QList<Request> requests = devServer().requests();
        ASSERT_EQ(requests.size(), 1);
        const Request& r = requests[0];
        EXPECT_EQ(r.method, c.method);
        if (c.method == "GET") {
            // The target is compared in full, so the address must be exactly the prefix followed
            // by the object's own getUrl().
            const QString expected = "/CDN/output" + dynamic_cast<HttpRequestCachedCDN&>(*param).getUrl();
            EXPECT_EQ(r.target, expected.toUtf8());
            EXPECT_TRUE(r.body.isEmpty());
            EXPECT_EQ(QString::fromUtf8(r.target).indexOf("secret"), -1);
            EXPECT_FALSE(reply.isEmpty()); // the seed room list
            continue;
        }
        EXPECT_EQ(r.path, c.path);
        ASSERT_EQ(r.form.size(), 1);
        EXPECT_EQ(r.form[0].name, "parameter");
        QString expected = param->getJSONString();
        // The encoded kind has two forms. A signed object posts the text from getParam(), while
        // one that is not signed, as in the "encoded, plain JSON" case, posts its ordinary JSON.
        // The comparison calls getParam() again after the sending, so the same object must give
        // the same text each time.
        if (auto* encoded = dynamic_cast<HttpRequestEncodedParam*>(param.get())) {
            const EncodedRequestText text = encoded->getParam();
            if (text.isSigned())
                expected = text.text;
        }
        EXPECT_EQ(r.form[0].value, expected);
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(HttpTransportTest, FormValuesArePercentEscaped)
{
    HttpRequestNewUploadPhotoParam param;
    // Holds characters that mean something in a form body. Left unescaped, the & would start a
    // second field, the + would be read as a space and the %25 would be decoded into a single
    // percent sign.
    param.localUrl = QStringLiteral("a&b=c+d %25/\u4e2d?#");
    param.token = QStringLiteral("t&k=1");
    HttpSyncRequest::requestWithPostObject(param);
    ASSERT_EQ(devServer().requests().size(), 1);
    const Request r = devServer().requests()[0];
    EXPECT_EQ(r.body, "parameter=" + QUrl::toPercentEncoding(param.getJSONString()));
    for (char reserved : QByteArray("&+ #?/"))
        EXPECT_EQ(r.body.mid(10).indexOf(reserved), -1) << reserved;
    // The round trip: decoding on the server has to give back the same JSON, including the
    // non-ASCII character.
    EXPECT_EQ(r.formValue(u"parameter"), param.getJSONString());
}

TEST_F(HttpTransportTest, RefusedEncodedRequestIsNotSent)
{
    HttpCollectTheirPrizes param; // no token
    // Makes sure that the object really is one that refuses; otherwise the zero request count
    // below would prove nothing about refusal.
    ASSERT_TRUE(param.getParam().isRefused());
    EXPECT_TRUE(HttpSyncRequest::requestWithPostObject(param).isNull());
    EXPECT_EQ(HttpSyncRequest::requestWithPostObjectForUnicom(param), QString(""));
    EXPECT_EQ(devServer().requestCount(), 0);
}

TEST_F(HttpTransportTest, ClassWithoutItsOwnKindIsNotSent)
{
    UndeclaredCharge param; // would go to the payment entrance as its parent's kind says
    // The kind inherited from the parent does not count. The route is settled by what the class
    // itself declares, so forgetting LUVO_REQUEST gives a request that stays at home, not one that
    // silently goes to the payment entrance.
    EXPECT_EQ(routeOf(param), HttpRequestRoute::Undeclared);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(HttpSyncRequest::requestWithPostObject(param).isNull());
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // The message has to name the class, as that is what leads a developer to the declaration to
    // add.
    EXPECT_NE(diagnostics.find("UndeclaredCharge declares no kind of its own"), std::string::npos) << diagnostics;
    EXPECT_EQ(devServer().requestCount(), 0);
}

TEST_F(HttpTransportTest, CarrierVariantPostsUnescapedParameter)
{
    HttpRequestNewUploadPhotoParam param;
    param.localUrl = QStringLiteral("a b");
    const QString reply = HttpSyncRequest::requestWithPostObjectForUnicom(param);
    ASSERT_EQ(devServer().requests().size(), 1);
    const Request r = devServer().requests()[0];
    EXPECT_EQ(r.path, "/viHall/entrance");
    // The space in "a b" stays a plain space on the wire, where the normal form would send %20.
    // The JSON is appended as raw UTF-8.
    EXPECT_EQ(r.body, "parameter=" + param.getJSONString().toUtf8());
    EXPECT_FALSE(reply.isEmpty());
}

TEST_F(HttpTransportTest, PlainUrlOperations)
{
    const QString url = devServer().httpUrl("/plain").toString();
    // The handler answers with the method and field count it saw, so the reply text itself shows
    // how the arguments were turned into a request.
    devServer().handlePath("/plain", [](const Request& r) {
        return Reply::raw("method " + r.method + " fields " + QByteArray::number(r.form.size()), "text/plain", 201);
    });
    // The optional map decides the method: nullopt gives a GET without fields, a map gives a POST
    // with one field per entry. The body is returned although the status is 201 and not 200.
    EXPECT_EQ(HttpSyncRequest::requestURLWithParameter(url, std::nullopt), "method GET fields 0");
    EXPECT_EQ(HttpSyncRequest::requestURLWithParameter(url, QVariantMap{{"a", 1}, {"b", "x y"}}),
              "method POST fields 2");
    // last() picks the POST, since the GET before it is recorded under the same path.
    EXPECT_EQ(devServer().requestsForPath("/plain").last().formValue(u"b"), "x y");
    EXPECT_EQ(HttpSyncRequest::requestStateCodeWithURLAndParam(url, std::nullopt), 201);
}

TEST_F(HttpTransportTest, ErrorStatusBodiesReachTheCaller)
{
    // An HTTP error status is still an answer. The text goes back unchanged, and judging it is
    // left to the caller; only a broken exchange gives null.
    devServer().queueFuncReply("10001025", Reply::raw("<html>server error</html>", "text/html", 500));
    HttpRequestLogoutParam param;
    EXPECT_EQ(HttpSyncRequest::requestWithPostObject(param), "<html>server error</html>");

    devServer().queuePathReply("/status", Reply::raw("down for maintenance", "text/plain", 500));
    EXPECT_EQ(HttpSyncRequest::requestStateCodeWithURLAndParam(devServer().httpUrl("/status").toString(),
                                                               QVariantMap{{"k", "v"}}),
              500);
}

TEST_F(HttpTransportTest, TransportFailuresGiveNilWithDiagnostics)
{
    // The stalled paths answer after 3000 ms, ten times this limit, so they can end only by the
    // time-out. The guard restores the former value when the test ends.
    const ScopedHttpTimeout timeout(300);
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    devServer().handlePath("/stall", [](const Request&) { return Reply::raw("late", "text/plain").after(3000ms); });
    devServer().handlePath("/drop", [](const Request&) { return Reply::dropped(); });

    struct FailureCase {
        const char* name;
        // Two addresses per case, because request objects go to the configured API host while the
        // URL operations take a complete address from their caller.
        QString base;     // the API host
        QString plainUrl; // for the URL operations
    };
    const QList<FailureCase> cases = {
        {"closed port", closed, closed + "/x"},
        {"stalled past the time-out", devServer().httpUrl(QString()).toString(),
         devServer().httpUrl("/stall").toString()},
        {"connection dropped", devServer().httpUrl(QString()).toString(), devServer().httpUrl("/drop").toString()},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name also selects its behaviour here and in the handler, so renaming a case
        // changes what it tests. The closed port needs no handler, since nothing sent there
        // reaches the devserver.
        if (QString(c.name) != "closed port") {
            // Every request of this case hits the misbehaving path.
            devServer().handleFunc("10001025", [c](const Request&) {
                return QString(c.name).startsWith("stalled") ? Reply::raw("late", "text/plain").after(3000ms)
                                                             : Reply::dropped();
            });
        }
        // Lasts for one pass of the loop, so each case starts from the original host setting.
        const ScopedSetting api(Settings::kApiUrl, c.base);
        HttpRequestLogoutParam param;
        testing::internal::CaptureStderr();
        const QString reply = HttpSyncRequest::requestWithPostObject(param);
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reply.isNull());
        EXPECT_NE(diagnostics.find("requestWithPostObject"), std::string::npos) << diagnostics;
        EXPECT_NE(diagnostics.find("http request failed\n-------"), std::string::npos) << diagnostics;

        const QString carrier = HttpSyncRequest::requestWithPostObjectForUnicom(param);
        EXPECT_TRUE(carrier.isEmpty());
        // The carrier form reports failure as an empty text that is not null, unlike the normal
        // form's null above. A caller that tests with isNull() would miss its failures.
        EXPECT_FALSE(carrier.isNull());
        EXPECT_TRUE(HttpSyncRequest::requestURLWithParameter(c.plainUrl, std::nullopt).isNull());
        // 0 is no HTTP status, so it cannot be confused with an answer such as the 500 that an
        // error page gives.
        EXPECT_EQ(HttpSyncRequest::requestStateCodeWithURLAndParam(c.plainUrl, QVariantMap{{"a", 1}}), 0);
        EXPECT_FALSE(
            HttpSyncRequest::uploadWithUrlDataParameterProgress(c.plainUrl, "bytes", std::nullopt, {}).isValid());
    }
}

TEST_F(HttpTransportTest, MultipartUploadCarriesFileAndFields)
{
    devServer().handlePath("/up", [](const Request& r) {
        return Reply::json({{"size", int(r.body.size())}, {"url", "http://cdn/private-photo.jpg"}});
    });
    QByteArray file(300 * 1024, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i * 7);
    // Starts outside the range of a fraction, so a progress callback that is never called cannot
    // pass as a finished upload.
    double lastProgress = -1;
    testing::internal::CaptureStderr();
    const QVariant reply = HttpSyncRequest::uploadWithUrlDataParameterProgress(
        devServer().httpUrl("/up").toString(), file, QVariantMap{{"kind", "voice"}},
        [&](double fraction) { lastProgress = fraction; });
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reply.isValid());
    // The reply is logged by its size, never its content.
    EXPECT_EQ(diagnostics.find("private-photo"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("bytes"), std::string::npos) << diagnostics;
    const Request r = devServer().requestsForPath("/up")[0];
    EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_NE(r.body.indexOf("name=\"inputFile\"; filename="), -1);
    // A multipart field is its header, an empty line and then the value. Checking the line breaks
    // as well makes sure that the value stands alone in its part.
    EXPECT_NE(r.body.indexOf("name=\"kind\"\r\n\r\nvoice\r\n"), -1);
    // The 307200 bytes must appear unbroken and unescaped within the body.
    EXPECT_NE(r.body.indexOf(file), -1);
    EXPECT_DOUBLE_EQ(lastProgress, 1.0);
}

// ---- The asynchronous form ----------------------------------------------------------------

namespace {

class RecordingDelegate : public QObject, public HttpAsyncRequestDelegate {
public:
    void GetresultWitherror(const QString& result, const HttpRequestError* error) override
    {
        // Both lists grow by one with each report, so an index refers to the same report in both.
        // Only the presence of the error is kept, which avoids holding on to a pointer after the
        // callback.
        results.append(result);
        errors.append(error != nullptr);
    }
    QStringList results;
    QList<bool> errors;
};

class SilentObject : public QObject {}; // not a delegate: never told

} // namespace

TEST_F(HttpTransportTest, AsyncReportsOnceOnTheMainThread)
{
    devServer().queueFuncReply("10001025", Reply::raw("done", "text/plain"));
    RecordingDelegate delegate;
    HttpRequestLogoutParam param;
    // No separate start call exists in these tests: creating the request and giving it a delegate
    // is enough. The report needs the main thread, which is free to deliver it only once runUntil
    // turns the queue, so the delegate is set in time.
    HttpAsyncRequest request(param);
    request.setDelegate(&delegate);
    ASSERT_TRUE(runUntil([&] { return !delegate.results.isEmpty(); }));
    EXPECT_EQ(delegate.results, QStringList{"done"});
    EXPECT_EQ(delegate.errors, QList<bool>{false});
    EXPECT_EQ(devServer().requests()[0].path, "/viHall/entrance");

    // The client's late second word changes nothing.
    request.requestFailed(HttpRequestError{"late"});
    EXPECT_EQ(delegate.results.size(), 1);
}

TEST_F(HttpTransportTest, AsyncTakesTheSameRoadAsTheSynchronousForm)
{
    RecordingDelegate delegate;
    HttpRequestPayPalParam pay;
    HttpAsyncRequest payRequest(pay);
    payRequest.setDelegate(&delegate);
    HttpRequestGuestUIDParam encoded;
    HttpAsyncRequest encodedRequest(encoded);
    encodedRequest.setDelegate(&delegate);
    HttpRequestRoomListParam list;
    HttpAsyncRequest listRequest(list);
    listRequest.setDelegate(&delegate);
    // The three requests run side by side and may end in any order. The checks below therefore
    // look them up by function number and do not rely on the order of the delegate's lists.
    ASSERT_TRUE(runUntil([&] { return delegate.results.size() == 3; }));
    EXPECT_EQ(delegate.errors, (QList<bool>{false, false, false}));

    const QList<Request> payments = devServer().requestsForFunc("10005901");
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].path, "/api8/s0");
    EXPECT_EQ(payments[0].formValue(u"parameter"), pay.getJSONString());
    const QList<Request> signedOnes = devServer().requestsForFunc("40000016");
    ASSERT_EQ(signedOnes.size(), 1);
    EXPECT_EQ(signedOnes[0].path, "/viHall/entrance");
    const EncodedRequestText text = encoded.getParam();
    ASSERT_TRUE(text.isSigned());
    EXPECT_EQ(signedOnes[0].formValue(u"parameter"), text.text);
    EXPECT_EQ(devServer().requestsForFunc("10002002").value(0).path, "/CDN/output" + list.getUrl());

    // A request that must not go out is reported as failed, and nothing is sent.
    devServer().clearRecords();
    HttpCollectTheirPrizes refused; // no token to sign with
    testing::internal::CaptureStderr();
    HttpAsyncRequest refusedRequest(refused);
    refusedRequest.setDelegate(&delegate);
    // The delegate already holds three reports, so the refusal becomes the fourth, at index 3 in
    // both lists. It arrives through the delegate like any other failure and not at the
    // constructor.
    ASSERT_TRUE(runUntil([&] { return delegate.results.size() == 4; }));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(delegate.results[3].isNull());
    EXPECT_TRUE(delegate.errors[3]);
    EXPECT_EQ(devServer().requestCount(), 0);
}

TEST_F(HttpTransportTest, AsyncFailureReportsNilAndTheError)
{
    // Declared first and so destroyed last: the unreachable host stays configured for the whole
    // life of the request below.
    const ScopedSetting api(Settings::kApiUrl, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    RecordingDelegate delegate;
    HttpRequestLogoutParam param;
    HttpAsyncRequest request(param);
    request.setDelegate(&delegate);
    ASSERT_TRUE(runUntil([&] { return !delegate.results.isEmpty(); }));
    EXPECT_TRUE(delegate.results[0].isNull());
    // Comparing the whole list checks two things at once: that an error was passed, and that there
    // was one report only.
    EXPECT_EQ(delegate.errors, QList<bool>{true});
}

TEST_F(HttpTransportTest, AsyncNeverReachesAGoneRequestOrDelegate)
{
    // The 200 ms delay keeps the replies away while the test releases the request or its delegate,
    // so both are gone before an answer could reach them.
    devServer().handleFunc("10001025", [](const Request&) { return Reply::raw("slow", "text/plain").after(200ms); });
    HttpRequestLogoutParam param;

    RecordingDelegate keptDelegate;
    auto released = std::make_unique<HttpAsyncRequest>(param);
    released->setDelegate(&keptDelegate);
    // The delegate outlives the request here. It must hear nothing, because releasing the request
    // withdraws the interest in its answer.
    released.reset(); // the screen let go of its request

    auto goneDelegate = std::make_unique<RecordingDelegate>();
    HttpAsyncRequest orphan(param);
    orphan.setDelegate(goneDelegate.get());
    // The reverse case: the request lives on and its delegate is destroyed. The request has to
    // notice this by itself, since nobody calls setDelegate again.
    goneDelegate.reset(); // the screen itself went away

    SilentObject notADelegate;
    HttpAsyncRequest unanswered(param);
    unanswered.setDelegate(&notADelegate);

    RecordingDelegate witness; // proves the replies did come back meanwhile
    // Sent last and with the same delay as the others. Its report, followed by the worker wait and
    // the drain, gives the earlier answers their chance to be delivered before the checks for
    // silence.
    HttpAsyncRequest last(param);
    last.setDelegate(&witness);
    ASSERT_TRUE(runUntil([&] { return !witness.results.isEmpty(); }));
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    EXPECT_TRUE(keptDelegate.results.isEmpty());
    // The request's reference to its delegate turns null when the delegate dies, so a late answer
    // finds nobody to call instead of a dangling pointer.
    EXPECT_EQ(orphan.delegate(), nullptr);
}
