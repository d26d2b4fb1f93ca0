#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpAsyncRequest.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpRequestRouting.h"

#include "platform/dispatch.h"

#include <optional>

HttpAsyncRequest::HttpAsyncRequest(HttpRequestParam& param, QObject* parent) : QObject(parent)
{
    const std::optional<HttpExchangeRequest> exchange = routedExchange(param);
    if (exchange)
        httpRequest_ = *exchange;
    httpRequest_.cancelled = std::make_shared<std::atomic_bool>(false);
    // Made here and read only on the main thread: the worker merely carries it.
    QPointer<HttpAsyncRequest> request(this);
    if (!exchange) {
        // Told on a later turn, once the caller has set the delegate.
        Dispatch::main([request] {
            if (request)
                request->requestFailed(HttpRequestError{QStringLiteral("request not sent")});
        });
        return;
    }
    Dispatch::global([exchange = httpRequest_, request] {
        const HttpExchangeResult result = performHttpExchange(exchange);
        Dispatch::main([request, result] {
            // The request was destroyed meanwhile: a late reply reaches nobody.
            if (!request)
                return;
            if (result.transportOk)
                request->requestFinished(QString::fromUtf8(result.body.isNull() ? QByteArray("") : result.body));
            else
                request->requestFailed(HttpRequestError{result.error});
        });
    });
}

HttpAsyncRequest::~HttpAsyncRequest()
{
    // Nobody waits for the reply any more: end the transfer instead of letting it run out.
    httpRequest_.cancelled->store(true);
}

void HttpAsyncRequest::requestFinished(const QString& text)
{
    report(text, nullptr);
}

void HttpAsyncRequest::requestFailed(const HttpRequestError& error)
{
    report(QString(), &error);
}

void HttpAsyncRequest::report(const QString& text, const HttpRequestError* error)
{
    if (reported_)
        return;
    reported_ = true;
    if (auto* receiver = dynamic_cast<HttpAsyncRequestDelegate*>(delegate_.data()))
        receiver->GetresultWitherror(text, error);
}
