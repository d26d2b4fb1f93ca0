/*
 * Keeps a platform's sign-in as one compact JSON string in the secret store. store() and load()
 * share the four entry names, and load() takes a record whole or not at all, so callers need not
 * handle a partly filled one.
 */
#include "Luvo/OpenSDK/PlatformTokenRecord.h"

#include "platform/secret_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// These names are part of the stored data: after a change to one, records saved earlier no longer
// load.
const QString kAccessToken = QStringLiteral("AccessTokenKey");
const QString kExpirationDate = QStringLiteral("ExpirationDateKey");
const QString kUserID = QStringLiteral("UserIDKey");
const QString kNickName = QStringLiteral("NickNameKey");

} // namespace

std::optional<PlatformTokenRecord> PlatformTokenRecord::load(const QString& key)
{
    const QString text = SecretStore::shared().stringForKey(key);
    if (text.isEmpty())
        return std::nullopt;
    // Text that does not parse gives an empty object, which then fails the type tests below.
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue token = json.value(kAccessToken);
    const QJsonValue expiry = json.value(kExpirationDate);
    const QJsonValue user = json.value(kUserID);
    const QJsonValue nick = json.value(kNickName);
    if (!token.isString() || !expiry.isDouble() || !user.isString() || !nick.isString())
        return std::nullopt;
    return PlatformTokenRecord{token.toString(), qint64(expiry.toDouble()), user.toString(), nick.toString()};
}

void PlatformTokenRecord::store(const QString& key) const
{
    // JSON numbers are doubles, exact up to 2^53, so a date in milliseconds (about 1.7e12)
    // survives the round trip unchanged.
    const QJsonObject json{{kAccessToken, accessToken},
                           {kExpirationDate, double(expirationDate)},
                           {kUserID, userID},
                           {kNickName, nickName}};
    SecretStore::shared().setStringForKey(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)), key);
}

void PlatformTokenRecord::remove(const QString& key)
{
    SecretStore::shared().removeObjectForKey(key);
}
