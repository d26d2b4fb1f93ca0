#include "tests/request/request_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include "tests/support/scoped_env.h"

#include <QCryptographicHash>

#include <vector>

void useTestKeys(const TestKeys& keys)
{
    overrideSetting(Settings::kStoreID, QByteArray::number(kTestChannel));
    setEncoderSetting(EncoderKeys::kPermutationKey, QString::fromLatin1(keys.permutationKey));
    setEncoderSetting(EncoderKeys::kSignatureSuffix, QString::fromLatin1(keys.signatureSuffix));
    setEncoderSetting(EncoderKeys::kScramblingAlphabet, QString::fromLatin1(keys.scramblingAlphabet));
    setEncoderSetting(EncoderKeys::kSignatureAlphabet, QString::fromLatin1(keys.signatureAlphabet));
    setEncoderSetting(EncoderKeys::kFirstBlockSeed, QString::number(keys.firstBlockSeed));
    setEncoderSetting(EncoderKeys::kScheduleStart,
                      QStringLiteral("%1,%2").arg(keys.scheduleStart[0]).arg(keys.scheduleStart[1]));
    setEncoderSetting(EncoderKeys::kReverseOffsets,
                      QStringLiteral("%1,%2").arg(keys.reverseOffsets[0]).arg(keys.reverseOffsets[1]));
}

void setEncoderSetting(const char* key, const QString& value)
{
    overrideSetting(key, value);
}

std::optional<QByteArray> fromBase32(const QString& text, const QByteArray& alphabet)
{
    // As a bit string first, then cut into bytes: a different road from the encoder's.
    std::vector<int> bits;
    for (QChar symbol : text) {
        const qsizetype index = alphabet.indexOf(char(symbol.unicode()));
        if (symbol.unicode() > 127 || index < 0)
            return std::nullopt;
        for (int b = 4; b >= 0; --b)
            bits.push_back(int(index >> b) & 1);
    }
    QByteArray bytes;
    size_t i = 0;
    for (; i + 8 <= bits.size(); i += 8) {
        int byte = 0;
        for (size_t b = 0; b < 8; ++b)
            byte = byte * 2 + bits[i + b];
        bytes.append(char(byte));
    }
    if (bits.size() - i >= 5)
        return std::nullopt; // a whole symbol too many
    for (; i < bits.size(); ++i) {
        if (bits[i] != 0)
            return std::nullopt;
    }
    return bytes;
}

QString toBase32(const QByteArray& bytes, const QByteArray& alphabet)
{
    std::vector<int> bits;
    for (char c : bytes) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((quint8(c) >> b) & 1);
    }
    while (bits.size() % 5 != 0)
        bits.push_back(0);
    QString text;
    for (size_t i = 0; i < bits.size(); i += 5) {
        int index = 0;
        for (size_t b = 0; b < 5; ++b)
            index = index * 2 + bits[i + b];
        text += QLatin1Char(alphabet[index]);
    }
    return text;
}

std::optional<QList<QByteArray>> scrambledBlocks(const QString& text, const TestKeys& keys)
{
    const auto bytes = fromBase32(text, keys.scramblingAlphabet);
    if (!bytes)
        return std::nullopt;
    QList<QByteArray> blocks;
    for (qsizetype at = 0; at < bytes->size(); at += 20)
        blocks.append(bytes->mid(at, 20));
    if (blocks.isEmpty() || blocks.last().size() < 9)
        return std::nullopt; // every block holds at least one data byte and the 8 key bytes
    return blocks;
}

std::optional<QByteArray> unscrambleBlock(const QByteArray& output, quint8 seed, const TestKeys& keys)
{
    const int dataBits = 8 * (int(output.size()) - 8);
    // Where each output bit came from, by inserting the key bits one by one.
    std::vector<int> source;
    for (int i = 0; i < dataBits; ++i)
        source.push_back(i);
    quint64 f = keys.scheduleStart[0];
    quint64 g = keys.scheduleStart[1];
    for (int k = 0; k < 64; ++k) {
        const quint64 length = source.size();
        const quint64 sum = (f + seed) & 0xffffffffu;
        const quint64 pos = (sum % length + seed) % length;
        source.insert(source.begin() + qsizetype(pos), int(length));
        const quint64 next = (f + g) & 0xffffffffu;
        f = g;
        g = next;
    }
    auto bitOf = [](const QByteArray& bytes, int n) { return (quint8(bytes[n / 8]) >> (7 - n % 8)) & 1; };
    QByteArray data(dataBits / 8, '\0');
    for (int j = 0; j < int(source.size()); ++j) {
        const int bit = bitOf(output, j);
        if (source[j] >= dataBits) {
            if (bit != bitOf(keys.permutationKey, source[j] - dataBits))
                return std::nullopt;
        } else if (bit) {
            data[source[j] / 8] = char(quint8(data[source[j] / 8]) | (0x80 >> (source[j] % 8)));
        }
    }
    for (qsizetype i = 0; i < data.size(); i += 2)
        data[i] = char(quint8(data[i]) ^ seed);
    return data;
}

std::optional<QByteArray> unscramble(const QString& text, const TestKeys& keys)
{
    const auto blocks = scrambledBlocks(text, keys);
    if (!blocks)
        return std::nullopt;
    QByteArray plain;
    quint8 seed = quint8(keys.firstBlockSeed);
    for (const QByteArray& block : *blocks) {
        const auto data = unscrambleBlock(block, seed, keys);
        if (!data)
            return std::nullopt;
        plain += *data;
        seed = quint8(block.back());
    }
    return plain;
}

QString expectedSignature(const QString& text, const TestKeys& keys)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8() + keys.signatureSuffix, QCryptographicHash::Md5);
    return toBase32(digest, keys.signatureAlphabet);
}

QString udpdOf(const QByteArray& plain, const TestKeys& keys)
{
    QByteArray groups;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const int value = (quint8(plain[i]) - keys.reverseOffsets[i % 2] + 256) % 256;
        groups += QByteArray::number(value).rightJustified(3, '0');
    }
    return QString::fromLatin1(groups.toBase64());
}

QVariantMap objectOf(const QString& text)
{
    return readJsonIndependently(text).toMap();
}
