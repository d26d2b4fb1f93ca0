// The secret store: credentials and tokens, kept in <sandbox>/Library/secrets.json, a file only
// its owner may read or write (mode 0600), replaced atomically on every change. Values never go
// to user defaults or the log. Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <mutex>

class SecretStore {
public:
    static SecretStore& shared();
    // Reloads the shared store from the sandbox current now (tests). References stay valid.
    static void resetShared();

    explicit SecretStore(const QString& filePath);
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // A null text when nothing is stored.
    QString stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    // A null value removes the key. Returns false when the file could not be written.
    bool setStringForKey(const QString& value, const QString& key);
    bool setDataForKey(const QByteArray& value, const QString& key);
    bool removeObjectForKey(const QString& key);

    QString filePath() const;

private:
    void load(const QString& filePath); // mutex held
    bool save();                        // mutex held
    bool store(const QVariant& value, const QString& key);

    mutable std::mutex mutex_;
    QString path_;
    QVariantMap values_;
};
