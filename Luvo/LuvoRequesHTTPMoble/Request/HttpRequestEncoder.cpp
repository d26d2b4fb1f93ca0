#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include "platform/diagnostics.h"
#include "platform/md5.h"
#include "platform/settings.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBlockBytes = 12; // data bytes per scrambled block
constexpr int kKeyBits = 64;    // key bits inserted into every block

// ---- Reading the constants ------------------------------------------------------------------

bool isPrintableAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::optional<QByteArray> asciiSetting(const char* key, qsizetype length)
{
    const QString text = Settings::string(QString::fromLatin1(key));
    const QByteArray bytes = text.toLatin1();
    if (text.size() != length || !isPrintableAscii(bytes))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> alphabetSetting(const char* key)
{
    auto alphabet = asciiSetting(key, 32);
    if (!alphabet)
        return std::nullopt;
    QByteArray sorted = *alphabet;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return std::nullopt; // a repeated symbol could not be read back
    return alphabet;
}

std::optional<qint64> integerIn(const QVariant& value, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 v = value.toString().trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// Two integers, from a JSON array in the information list or a "x,y" text in the environment.
std::optional<std::array<qint64, 2>> pairSetting(const char* key, qint64 low, qint64 high)
{
    const QVariant value = Settings::value(QString::fromLatin1(key));
    QVariantList items = value.toList();
    if (value.typeId() == QMetaType::QString) {
        items.clear();
        for (const QString& part : value.toString().split(u','))
            items.append(part);
    }
    if (items.size() != 2)
        return std::nullopt;
    const auto first = integerIn(items[0], low, high);
    const auto second = integerIn(items[1], low, high);
    if (!first || !second)
        return std::nullopt;
    return std::array<qint64, 2>{*first, *second};
}

// ---- Bits and symbols -----------------------------------------------------------------------

// Bit n of a byte string, counted from the most significant bit of the first byte.
inline int bitAt(const quint8* bytes, int n)
{
    return (bytes[n >> 3] >> (7 - (n & 7))) & 1;
}

// Base 32 over `alphabet`, five bits per symbol, most significant first; the last symbol is
// completed with zero bits and nothing pads the text.
QString base32(const quint8* bytes, qsizetype count, const QByteArray& alphabet)
{
    QString out;
    out.reserve((count * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < count; ++i) {
        buffer = (buffer << 8) | bytes[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(alphabet[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// One block of 1 to 12 data bytes becomes m + 8 bytes: the data (even bytes XORed with the seed)
// with the 64 key bits interleaved at places drawn from a Fibonacci-like sequence.
void scrambleBlock(const quint8* data, int m, quint8 seed, const EncoderKeys& keys, quint8* out)
{
    quint8 block[kBlockBytes];
    std::memcpy(block, data, size_t(m));
    for (int i = 0; i < m; i += 2)
        block[i] ^= seed;

    const int dataBits = 8 * m;
    const int totalBits = dataBits + kKeyBits;
    // order[j] names the source of output bit j: a data bit below dataBits, else a key bit.
    quint8 order[8 * kBlockBytes + kKeyBits];
    for (int i = 0; i < dataBits; ++i)
        order[i] = quint8(i);
    quint32 f = keys.scheduleStart[0];
    quint32 g = keys.scheduleStart[1];
    for (int k = 0; k < kKeyBits; ++k) {
        const quint32 length = quint32(dataBits + k);
        const quint32 pos = ((f + seed) % length + seed) % length; // wraps at 2^32 like the server
        std::memmove(order + pos + 1, order + pos, length - pos);
        order[pos] = quint8(length);
        const quint32 next = f + g;
        f = g;
        g = next;
    }

    const auto* key = reinterpret_cast<const quint8*>(keys.permutationKey.constData());
    std::memset(out, 0, size_t(totalBits / 8));
    for (int j = 0; j < totalBits; ++j) {
        const int v = order[j];
        const int bit = v < dataBits ? bitAt(block, v) : bitAt(key, v - dataBits);
        out[j >> 3] |= quint8(bit << (7 - (j & 7)));
    }
}

QString scramble(const QByteArray& text, const EncoderKeys& keys)
{
    const qsizetype length = text.size();
    if (length < 8)
        return {};
    const qsizetype blocks = (length + kBlockBytes - 1) / kBlockBytes;
    QByteArray output(length + 8 * blocks, '\0');
    const auto* in = reinterpret_cast<const quint8*>(text.constData());
    auto* out = reinterpret_cast<quint8*>(output.data());
    quint8 seed = keys.firstBlockSeed;
    for (qsizetype start = 0; start < length; start += kBlockBytes) {
        const int m = int(std::min<qsizetype>(kBlockBytes, length - start));
        scrambleBlock(in + start, m, seed, keys, out);
        out += m + 8;
        seed = out[-1]; // the next block's seed: the last byte of this (full) block's output
    }
    return base32(reinterpret_cast<const quint8*>(output.constData()), output.size(), keys.scramblingAlphabet);
}

} // namespace

std::optional<EncoderKeys> EncoderKeys::fromSettings()
{
    EncoderKeys keys;
    const char* bad = nullptr;
    if (auto v = asciiSetting(kPermutationKey, 8))
        keys.permutationKey = *v;
    else
        bad = kPermutationKey;
    if (auto v = asciiSetting(kSignatureSuffix, 16))
        keys.signatureSuffix = *v;
    else
        bad = kSignatureSuffix;
    if (auto v = alphabetSetting(kScramblingAlphabet))
        keys.scramblingAlphabet = *v;
    else
        bad = kScramblingAlphabet;
    if (auto v = alphabetSetting(kSignatureAlphabet))
        keys.signatureAlphabet = *v;
    else
        bad = kSignatureAlphabet;
    if (auto v = integerIn(Settings::value(QString::fromLatin1(kFirstBlockSeed)), 0, 255))
        keys.firstBlockSeed = quint8(*v);
    else
        bad = kFirstBlockSeed;
    if (auto v = pairSetting(kScheduleStart, 0, 0xffffffffLL); v && (*v)[1] > (*v)[0])
        keys.scheduleStart = {quint32((*v)[0]), quint32((*v)[1])};
    else
        bad = kScheduleStart;
    if (auto v = pairSetting(kReverseOffsets, 0, 255))
        keys.reverseOffsets = {quint8((*v)[0]), quint8((*v)[1])};
    else
        bad = kReverseOffsets;

    if (bad) {
        LUVO_LOG(QStringLiteral("request encoder setting %1 is missing or malformed").arg(QString::fromLatin1(bad)));
        return std::nullopt;
    }
    return keys;
}

QString HttpRequestEncoder::encodeParam(const QString& text)
{
    if (text.isNull())
        return {};
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() < 8)
        return {}; // too short to scramble: no need to read the keys
    const auto keys = EncoderKeys::fromSettings();
    return keys ? scramble(bytes, *keys) : QString();
}

QString HttpRequestEncoder::encodeUserNameAndPassword(const QString& userName, const QString& password)
{
    if (userName.isNull() || password.isNull())
        return {};
    // Escaped as a URL string would be: unreserved and reserved characters stay as they are.
    const QByteArray escaped = QUrl::toPercentEncoding(userName, "!#$&'()*+,/:;=?@[]");
    return encodeParam(QStringLiteral("u=") + QString::fromLatin1(escaped) + QStringLiteral("&p=") + password);
}

QString HttpRequestEncoder::encodeUuid(const QString& uuid)
{
    return uuid.isNull() ? QString() : encodeParam(QStringLiteral("uuid=") + uuid);
}

QString HttpRequestEncoder::encodeNewPassword(const QString& password)
{
    return password.isNull() ? QString() : encodeParam(QStringLiteral("dp=") + password);
}

QString HttpRequestEncoder::encodeParamWithKey(const QString& text)
{
    const auto keys = EncoderKeys::fromSettings();
    if (!keys)
        return {};
    const QByteArray digest = md5Digest(text.toUtf8() + keys->signatureSuffix);
    return base32(reinterpret_cast<const quint8*>(digest.constData()), digest.size(), keys->signatureAlphabet);
}

QVariantMap HttpRequestEncoder::decodeUDPD(const QString& udpd)
{
    const auto decoded = QByteArray::fromBase64Encoding(udpd.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const auto keys = EncoderKeys::fromSettings();
    if (!keys)
        return {};

    // Each group of three characters is a small signed decimal number; adding the offsets (in
    // turn) modulo 256 gives back one character.
    const QString groups = QString::fromUtf8(*decoded);
    QString plain;
    for (qsizetype at = 0, i = 0; at < groups.size(); at += 3, ++i) {
        const QStringView group = QStringView(groups).mid(at, 3);
        qsizetype p = 0;
        while (p < group.size() && group[p].isSpace())
            ++p;
        bool negative = false;
        if (p < group.size() && (group[p] == u'-' || group[p] == u'+'))
            negative = group[p++] == u'-';
        int value = 0;
        for (; p < group.size() && group[p] >= u'0' && group[p] <= u'9'; ++p)
            value = value * 10 + (group[p].unicode() - u'0');
        if (negative)
            value = -value;
        const int byte = ((value + keys->reverseOffsets[i % 2]) % 256 + 256) % 256;
        if (byte != 0)
            plain += QChar(char16_t(byte)); // one character per byte; the server sends ASCII
    }

    const QStringList pieces = plain.split(u':');
    if (pieces.size() != 2)
        return {};
    return {{QStringLiteral("userId"), pieces[0]}, {QStringLiteral("password"), pieces[1]}};
}
