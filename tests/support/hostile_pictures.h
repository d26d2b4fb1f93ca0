// Pictures that cost far more to decode than to send, for the tests and benches of the picture
// loader. Header only; the program links zlib.
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace HostilePictures {

// One PNG chunk: length, type, body and CRC.
inline QByteArray pngChunk(const char* type, const QByteArray& body)
{
    QByteArray out;
    for (int s = 24; s >= 0; s -= 8)
        out.append(char(quint32(body.size()) >> s));
    const QByteArray typed = QByteArray(type) + body;
    out.append(typed);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    for (int s = 24; s >= 0; s -= 8)
        out.append(char(crc >> s));
    return out;
}

// A grey PNG of `side` x `side` whose rows are all zero: a few kilobytes that decode to
// side * side pixels.
inline QByteArray pngBomb(int side)
{
    QByteArray header;
    for (int i = 0; i < 2; ++i)
        for (int s = 24; s >= 0; s -= 8)
            header.append(char(quint32(side) >> s));
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey
    const QByteArray raw(qsizetype(side + 1) * side, '\0');
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 9);
    packed.resize(qsizetype(size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
           pngChunk("IEND", {});
}

} // namespace HostilePictures
