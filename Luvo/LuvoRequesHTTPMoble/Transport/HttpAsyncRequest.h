// One parameter-object request run in the background, reported to a weakly held delegate.
//
//   request_ = std::make_unique<HttpAsyncRequest>(param);   // starts at once
//   request_->setDelegate(this);                             // a QObject that is a delegate
//   ... GetresultWitherror(text, error) arrives on the main thread, exactly once ...
//
// The caller keeps the object; destroying it (or its delegate) before the reply means nobody is
// told. The request takes the same road as with HttpSyncRequest (routedExchange); one that must
// not go out is reported as failed without being sent. Create it on the main thread.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

struct HttpRequestError {
    QString message;
};

class HttpAsyncRequestDelegate {
public:
    virtual ~HttpAsyncRequestDelegate() = default;
    // `result` is null on failure, `error` null on success.
    virtual void GetresultWitherror(const QString& result, const HttpRequestError* error) = 0;
};

class HttpAsyncRequest : public QObject {
    Q_OBJECT
public:
    // initWithPostObject:
    // Builds the exchange at once (an encoded request's text too); the object is not kept.
    explicit HttpAsyncRequest(HttpRequestParam& param, QObject* parent = nullptr);
    ~HttpAsyncRequest() override;

    // Held weakly; told only when it also derives from HttpAsyncRequestDelegate.
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    // The exchange this request runs.
    const HttpExchangeRequest& httpRequest() const { return httpRequest_; }

    // The HTTP client's outcome; each forwards to the delegate, and only the first one counts.
    void requestFinished(const QString& text);
    void requestFailed(const HttpRequestError& error);

private:
    void report(const QString& text, const HttpRequestError* error);

    HttpExchangeRequest httpRequest_;
    QPointer<QObject> delegate_;
    bool reported_ = false;
};
