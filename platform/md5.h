// MD5, the digest the servers share with the client: request signatures, upload policies and
// text digests all take it from here. Any thread.
#pragma once

#include <QByteArray>

// The 16 bytes of the MD5 of `bytes`.
QByteArray md5Digest(const QByteArray& bytes);
// The same as 32 lower-case hexadecimal digits.
QByteArray md5Hex(const QByteArray& bytes);
