// The form-upload client of the upload storage service: one file's bytes posted as a multipart
// form to the storage address (setting "upload_url") with a policy naming the bucket, the save
// key and an expiry, signed with the bucket's form passcode.
//
//   auto client = std::make_shared<StorageFormClient>();
//   client->setBucket(bucket);
//   client->successBlocker = [](const QVariantMap& reply) { ... };
//   client->failBlocker = [](const QString& error) { ... };
//   client->progressBlocker = [](double fraction) { ... };
//   client->uploadFile(bytes, saveKey);
//
// Passcodes are settings: "upload_form_passcode" (the default) and "upload_news_passcode".
// The upload runs on the global queue; every callback runs on the main queue, and exactly one of
// success and failure ends an upload. The client keeps itself alive until then.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class StorageFormClient : public std::enable_shared_from_this<StorageFormClient> {
public:
    static constexpr const char* kFormPasscodeSetting = "upload_form_passcode";
    static constexpr const char* kNewsPasscodeSetting = "upload_news_passcode";
    static constexpr int kSignatureLifetimeSeconds = 600;

    StorageFormClient(); // with the default form passcode

    void setBucket(const QString& bucket) { bucket_ = bucket; }
    void setPasscode(const QString& passcode) { passcode_ = passcode; }

    std::function<void(const QVariantMap& reply)> successBlocker;
    std::function<void(const QString& error)> failBlocker;
    std::function<void(double fraction)> progressBlocker;

    // Returns at once. Create the client with std::make_shared.
    void uploadFile(const QByteArray& data, const QString& saveKey);

    // The policy and its signature for an upload that expires at `expiration` (seconds since 1970).
    static QByteArray policyFor(const QString& bucket, const QString& saveKey, qint64 expiration);
    static QByteArray signatureFor(const QByteArray& policy, const QString& passcode);

private:
    QString bucket_;
    QString passcode_;
};
