// User defaults: small typed values of user state and switches, kept across runs in
// <sandbox>/Library/Preferences/defaults.json. Every change is written through at once, atomically.
// A file that cannot be read as JSON is moved aside (defaults.json.corrupt) and the defaults start
// empty. Thread-safe.
//
//   auto& defaults = UserDefaults::standardUserDefaults();
//   defaults.setIntegerForKey(42, "GuestUserId");
//   defaults.setObjectForKey(QVariantList{...}, "giftArray");
//   QString name = defaults.stringForKey("username");   // null when not stored
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();
    // Reloads the shared defaults from the file of the sandbox current now (tests: a new sandbox,
    // or a "restart" that reads what the last run wrote). References stay valid.
    static void resetStandardUserDefaults();

    explicit UserDefaults(const QString& filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Stored values are booleans, integers (64-bit), doubles, texts, bytes, dates, and lists and
    // dictionaries of these. An invalid QVariant, a null text or null bytes (nil) removes the
    // key; other types are refused.
    QVariant objectForKey(const QString& key) const;
    void setObjectForKey(const QVariant& value, const QString& key);
    // Values answered for keys that hold nothing, for this run only (never written to the file).
    void registerDefaults(const QVariantMap& defaults);
    void removeObjectForKey(const QString& key);

    // Typed reads convert where the platform does (a number stored as text reads as a number) and
    // give 0, false, a null text or an empty container for a missing key.
    qint64 integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    void setIntegerForKey(qint64 value, const QString& key);
    void setBoolForKey(bool value, const QString& key);
    void setDoubleForKey(double value, const QString& key);

    QVariantMap dictionaryRepresentation() const;
    // Changes are already on disk; answers whether the last write succeeded.
    bool synchronize();

    QString filePath() const;

private:
    void load(const QString& filePath); // mutex held
    bool save();                        // mutex held

    mutable std::mutex mutex_;
    QString path_;
    QVariantMap values_;
    QVariantMap registered_;
    bool lastWriteOk_ = true;
};
