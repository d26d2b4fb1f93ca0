/*
 * Takes a web partner's sign-in from login dialog to user record. authorize() opens a dialog with
 * this object as its delegate; the token that comes back is exchanged for a profile on the global
 * queue, and the parsed record, or nullopt on failure, is delivered on the main queue. The
 * delegate hears that the user was accepted before the profile request starts.
 */
#include "Luvo/OpenSDK/KuaiBoAuth.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "platform/dispatch.h"

#include <QJsonDocument>

KuaiBoAuth::~KuaiBoAuth() = default;

void KuaiBoAuth::authorize()
{
    // Replacing the pointer destroys the dialog of an earlier attempt, so one dialog at most is
    // owned at a time.
    authView_.reset(makeAuthorizeView());
    authView_->setDelegate(this);
    authView_->show();
}

void KuaiBoAuth::webAuthorizeViewDidCancel()
{
    sendCancelled();
}

std::optional<QVariantMap> KuaiBoAuth::userInfoRecord(const QJsonObject& reply)
{
    if (reply.value(QStringLiteral("ok")).toInt() != 1 || !reply.value(QStringLiteral("data")).isObject())
        return std::nullopt;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    QVariantMap record;
    // The uid may come as a number or as text. Going through qint64 keeps all the digits: 12345678
    // gives "12345678", where formatting the double directly would give "1.23457e+07".
    auto text = [](const QJsonValue& value) {
        return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
    };
    if (data.contains(QStringLiteral("uid")))
        record.insert(QStringLiteral("uuid"), text(data.value(QStringLiteral("uid"))));
    if (data.contains(QStringLiteral("username")))
        record.insert(QStringLiteral("name"), data.value(QStringLiteral("username")).toString());
    if (data.contains(QStringLiteral("client_type")))
        record.insert(QStringLiteral("type"), data.value(QStringLiteral("client_type")).toInt());
    const QJsonValue head = data.value(QStringLiteral("head_url"));
    record.insert(QStringLiteral("photo"), head.isString() ? head.toString() : QString(""));
    record.insert(QStringLiteral("gender"), 1);
    return record;
}

void KuaiBoAuth::webAuthorizeViewDidRecieveAuthorizationCode(const QString& code)
{
    sendDidAutherized();
    QPointer<KuaiBoAuth> self(this);
    const QString url = KuaiBoAuthorizeView::partnerUrl(KuaiBoAuthorizeView::kProfilePath);
    Dispatch::global([self, url, code] {
        // The request layer keeps no cookies between requests: every exchange starts clean.
        const QString reply =
            HttpSyncRequest::requestURLWithParameter(url, QVariantMap{{QStringLiteral("token"), code}});
        // Stays nullopt for a null reply or one that is no JSON object, which the delegate
        // receives as a failed sign-in.
        std::optional<QVariantMap> record;
        if (!reply.isNull()) {
            const QJsonDocument json = QJsonDocument::fromJson(reply.toUtf8());
            if (json.isObject())
                record = userInfoRecord(json.object());
        }
        Dispatch::main([self, record] {
            if (self)
                self->sendUserInfo(record);
        });
    });
}
