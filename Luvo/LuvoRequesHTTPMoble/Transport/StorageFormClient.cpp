#include "Luvo/LuvoRequesHTTPMoble/Transport/StorageFormClient.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/md5.h"
#include "platform/settings.h"

#include <QJsonDocument>
#include <QJsonObject>

StorageFormClient::StorageFormClient() : passcode_(Settings::string(kFormPasscodeSetting))
{}

QByteArray StorageFormClient::policyFor(const QString& bucket, const QString& saveKey, qint64 expiration)
{
    const QJsonObject policy{{"bucket", bucket}, {"save-key", saveKey}, {"expiration", double(expiration)}};
    return QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64();
}

QByteArray StorageFormClient::signatureFor(const QByteArray& policy, const QString& passcode)
{
    return md5Hex(policy + '&' + passcode.toUtf8());
}

void StorageFormClient::uploadFile(const QByteArray& data, const QString& saveKey)
{
    auto self = shared_from_this();
    if (passcode_.isEmpty() || bucket_.isEmpty() || saveKey.isEmpty()) {
        // Never sent unsigned or without a destination.
        Dispatch::main([self] {
            if (self->failBlocker)
                self->failBlocker(QStringLiteral("no passcode, bucket or save key"));
        });
        return;
    }
    const qint64 expiration = Clock::now() / 1000 + kSignatureLifetimeSeconds;
    const QByteArray policy = policyFor(bucket_, saveKey, expiration);

    HttpExchangeRequest exchange;
    exchange.method = "POST";
    exchange.url = Settings::uploadUrl();
    exchange.body = HttpExchangeRequest::Body::Multipart;
    // Only the storage's own 200 means the file is stored: a redirect would be taken, as a GET, to
    // a page that answers 200 for a file it never received.
    exchange.followRedirects = false;
    exchange.multipartParts = {
        {QStringLiteral("policy"), policy, QString(), {}},
        {QStringLiteral("signature"), signatureFor(policy, passcode_), QString(), {}},
        {QStringLiteral("file"), data, QStringLiteral("file"), {}},
    };
    // libcurl reports many times per second, mostly without change: pass on changes only.
    auto lastFraction = std::make_shared<double>(-1);
    exchange.uploadProgress = [self, lastFraction](double fraction) {
        if (fraction == *lastFraction)
            return;
        *lastFraction = fraction;
        Dispatch::main([self, fraction] {
            if (self->progressBlocker)
                self->progressBlocker(fraction);
        });
    };
    Dispatch::global([self, exchange] {
        const HttpExchangeResult result = performHttpExchange(exchange);
        Dispatch::main([self, result] {
            if (result.transportOk && result.status == 200) {
                if (self->successBlocker)
                    self->successBlocker(JSONValue(QString::fromUtf8(result.body)).toMap());
            } else if (self->failBlocker) {
                self->failBlocker(result.transportOk ? QStringLiteral("storage answered %1: %2")
                                                           .arg(result.status)
                                                           .arg(QString::fromUtf8(result.body.left(200)))
                                                     : result.error);
            }
        });
    });
}
