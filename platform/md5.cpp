#include "platform/md5.h"

#include <QCryptographicHash>

QByteArray md5Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QByteArray md5Hex(const QByteArray& bytes)
{
    return md5Digest(bytes).toHex();
}
