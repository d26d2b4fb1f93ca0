#include "tests/shell/patch_archive.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zip.h>

#include <sys/stat.h>

QByteArray makeZip(const QList<ZipEntry>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        const uLong mode = entry.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        info.external_fa = mode << 16;
        constexpr uLong kMadeOnUnix = 3 << 8;
        zipOpenNewFileInZip4_64(zip, entry.name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                nullptr, 0, kMadeOnUnix | 20, 0, 0);
        zipWriteInFileInZip(zip, entry.data.constData(), unsigned(entry.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct SigningKey::Key {
    EVP_PKEY* pkey = nullptr;
};

SigningKey::SigningKey() : key_(std::make_unique<Key>())
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_->pkey);
    EVP_PKEY_CTX_free(ctx);
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(key_->pkey);
}

QByteArray SigningKey::publicKeyBase64() const
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key_->pkey, &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes.toBase64();
}

QByteArray SigningKey::publicKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_->pkey);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

QByteArray SigningKey::sign(const QByteArray& data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = 64;
    QByteArray signature(int(length), '\0');
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(ctx);
    signature.resize(int(length));
    return signature;
}
