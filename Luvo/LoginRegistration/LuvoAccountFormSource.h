// The requests behind the account dialogs (first password, new login name, the recharge coupons):
// each dialog holds one source as its child and hears the outcome; the source stores what the
// server took (the credential, the remembered name). Without widgets; main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CouponInfo;

class LuvoAccountFormSource : public QObject {
    Q_OBJECT
public:
    explicit LuvoAccountFormSource(QObject* parent = nullptr);

    // The logged-in account's first password; on success the stored credential is the current
    // account name with it.
    void setPassword(const QString& password, std::function<void(bool ok)> done);
    // Renames the account from `oldName` to `newName`, the typed `password` proving it; on
    // success the stored login and the remembered names follow. `done` gets the reply's TagCode
    // (LuvoRequest::kNoReply without a reply).
    void resetLoginName(const QString& oldName, const QString& newName, const QString& password,
                        std::function<void(int tagCode)> done);
    // Whether `password` with the account `name` is the stored credential (checked before a
    // rename is sent).
    static bool isStoredPassword(const QString& name, const QString& password);
    // The user's coupons (empty after a failure).
    void requestCoupons(std::function<void(QList<std::shared_ptr<CouponInfo>>)> done);
};
