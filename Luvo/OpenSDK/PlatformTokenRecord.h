// A platform token kept between launches (the keys "SinaWeiboAuthData" and "TencentAuthData"):
// the four entries AccessTokenKey, ExpirationDateKey, UserIDKey and NickNameKey, as one JSON
// object in the secret store, never in user defaults. Main thread only.
#pragma once

#include <QString>

#include <optional>

struct PlatformTokenRecord {
    QString accessToken;
    qint64 expirationDate = 0; // milliseconds since 1970
    QString userID;
    QString nickName;

    // The record under `key`, only when all four entries are there.
    static std::optional<PlatformTokenRecord> load(const QString& key);
    void store(const QString& key) const;
    static void remove(const QString& key);
};
