// Test archives and signatures for the script patch: zip files made with minizip (plain files,
// and the entries a safe unpacker must refuse), and an Ed25519 key pair to sign them with.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct ZipEntry {
    QString name;
    QByteArray data;
    bool link = false; // a Unix symbolic link whose target is `data`
};

// The archive's bytes.
QByteArray makeZip(const QList<ZipEntry>& entries);

class SigningKey {
public:
    SigningKey(); // a fresh Ed25519 key pair
    ~SigningKey();
    // The public key as the setting takes it: base64 of its DER form.
    QByteArray publicKeyBase64() const;
    QByteArray publicKeyPem() const;
    QByteArray sign(const QByteArray& data) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};
