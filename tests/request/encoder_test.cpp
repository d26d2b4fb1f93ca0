// The request encoder on the test constants: scrambled texts are read back with the test-side
// inverse, signatures are compared with independent MD5s.
#include "tests/request/request_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

using EncoderTest = RequestTest;

// Repeats the pattern and cuts it to the exact length: ten-byte "u=ab&p=Z9!" at 12 bytes gives
// "u=ab&p=Z9!u=". The pattern has to be non-empty, or the loop would not end, and plain ASCII, so
// that characters and encoded bytes count the same.
QString repeated(const char* pattern, int bytes)
{
    QByteArray text;
    while (text.size() < bytes)
        text += pattern;
    return QString::fromLatin1(text.left(bytes));
}

// Each block of up to 12 bytes grows by 8, and the result is written at five bits a symbol. For 25
// bytes the blocks hold 12, 12 and 1, giving 20 + 20 + 9 = 49 bytes, or 392 bits, which need 79
// symbols.
TEST_F(EncoderTest, BlockLengthsFollowTheTwelveByteBlocks)
{
    struct Case {
        int bytes;
        int blocks; // 0: refused
        int outputBytes;
        int symbols;
    };
    // The lengths sit on both sides of each limit: 7 and 8 for the shortest text accepted, 12 and
    // 13, then 24 and 25, for the start of another block.
    const Case cases[] = {
        {0, 0, 0, 0},    {7, 0, 0, 0},    {8, 1, 16, 26},  {12, 1, 20, 32},
        {13, 2, 29, 47}, {24, 2, 40, 64}, {25, 3, 49, 79}, {36, 3, 60, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString text = repeated("u=ab&p=Z9!", c.bytes);
        const QString scrambled = HttpRequestEncoder::encodeParam(text);
        if (c.blocks == 0) {
            // A refusal is a null string, not merely an empty one.
            EXPECT_TRUE(scrambled.isNull());
            continue;
        }
        EXPECT_EQ(scrambled.size(), c.symbols);
        const auto blocks = scrambledBlocks(scrambled);
        ASSERT_TRUE(blocks);
        EXPECT_EQ(blocks->size(), c.blocks);
        // All blocks but the last are a full 20 bytes, so the remainder is the last one's size: 49
        // - 40 = 9 for 25 bytes of input.
        EXPECT_EQ(blocks->last().size(), c.outputBytes - 20 * (c.blocks - 1));
        EXPECT_EQ(unscramble(scrambled), text.toLatin1());
    }
}

TEST_F(EncoderTest, EachBlockIsSeededByTheLastByteOfThePreviousOne)
{
    // Thirteen bytes: "uuid=0123456" fills the first block and X is alone in the second.
    const QString text = QStringLiteral("uuid=0123456X");
    const auto blocks = scrambledBlocks(HttpRequestEncoder::encodeParam(text));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 2);
    const quint8 firstSeed = quint8(TestKeys().firstBlockSeed);
    // The chain runs over the scrambled bytes, so the seed comes from the output of the first
    // block and not from its text.
    const quint8 chainedSeed = quint8(blocks->at(0).back());
    // With equal seeds the EXPECT_NE further down could not hold, so the test stops here with the
    // reason.
    ASSERT_NE(chainedSeed, firstSeed) << "the texts below would not tell the seeds apart";

    EXPECT_EQ(unscrambleBlock(blocks->at(0), firstSeed), QByteArray("uuid=0123456"));
    EXPECT_EQ(unscrambleBlock(blocks->at(1), chainedSeed), QByteArray("X"));
    // Read with the first seed, the single (even-placed) byte of the second block comes out wrong.
    EXPECT_NE(unscrambleBlock(blocks->at(1), firstSeed), QByteArray("X"));

    // The first block depends on the first twelve bytes alone.
    const QString other = HttpRequestEncoder::encodeParam(QStringLiteral("uuid=0123456Yzw"));
    // A full block is 20 bytes, or 160 bits, which is exactly 32 symbols, so no symbol is shared
    // between the first block and the second.
    EXPECT_EQ(other.left(32), HttpRequestEncoder::encodeParam(text).left(32));
}

// Lengths 8 to 40 reach a fourth block and end on each possible size of a last block, from 1 to 12
// bytes.
TEST_F(EncoderTest, InverseRecoversEveryLengthUnderBothSchedules)
{
    // A second key set that differs in the schedule start and the first seed, so that a value
    // fixed in the encoder instead of read from the settings would be noticed.
    TestKeys small;
    small.scheduleStart = {1, 2};
    small.firstBlockSeed = 0;
    for (const TestKeys& keys : {TestKeys(), small}) {
        // The encoder takes its constants from the settings, while unscramble is handed them as an
        // argument; both have to be the same set.
        useTestKeys(keys);
        for (int bytes = 8; bytes <= 40; ++bytes) {
            SCOPED_TRACE(bytes);
            const QString text = repeated("p=scr\x01t~\x7f", bytes);
            EXPECT_EQ(unscramble(HttpRequestEncoder::encodeParam(text), keys), text.toLatin1());
        }
        // Multi-byte characters count by their UTF-8 bytes.
        const QString chinese = QStringLiteral("u=张三&p=密码");
        // Nine characters but 17 bytes, so two blocks where counting characters would give one.
        EXPECT_EQ(unscramble(HttpRequestEncoder::encodeParam(chinese), keys), chinese.toUtf8());
    }
}

// Round trips alone would still pass if the encoder and the test-side inverse shared a mistake;
// fixed answers would not. They hold for the default test constants only and have to be worked out
// again when those change.
TEST_F(EncoderTest, KnownAnswers)
{
    // Worked out once with a separate implementation of the scrambling.
    EXPECT_EQ(HttpRequestEncoder::encodeParam(QStringLiteral("12345678")),
              QStringLiteral("S8K37LL88JQSJEA3ECYG769YKS"));
    EXPECT_EQ(HttpRequestEncoder::encodeUuid(QStringLiteral("abc")), QStringLiteral("W8J39PT882WSJGABE2VH3GHEMW"));
    EXPECT_EQ(HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("alice"), QStringLiteral("secret1")),
              QStringLiteral("WA2YMA4D9MSD78V5S2LDRUV4SQGDBTJ7TM494M6AMHBK35KKAKUPE"));
}

// The user name is percent-encoded, though & and = stay as they are, and the password goes in
// unchanged. The eight-byte minimum applies to the whole text: "u=a&p=b" and "dp=1234" have seven
// bytes and give nothing, "dp=12345" has eight. A missing password is refused for itself, as
// "u=alice&p=" would be long enough.
TEST_F(EncoderTest, CredentialTexts)
{
    struct Case {
        QString scrambled;
        QByteArray plain; // empty: no text
    };
    const Case cases[] = {
        {HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("a b&c=d"), QStringLiteral("p w&%")),
         "u=a%20b&c=d&p=p w&%"},
        {HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("张"), QStringLiteral("pw")), "u=%E5%BC%A0&p=pw"},
        {HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("100%\"<>"), QStringLiteral("x")),
         "u=100%25%22%3C%3E&p=x"},
        {HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("a"), QStringLiteral("b")), {}},
        {HttpRequestEncoder::encodeUserNameAndPassword(QStringLiteral("alice"), QString()), {}},
        {HttpRequestEncoder::encodeUserNameAndPassword(QString(), QStringLiteral("secret1")), {}},
        {HttpRequestEncoder::encodeNewPassword(QStringLiteral("12345")), "dp=12345"},
        {HttpRequestEncoder::encodeNewPassword(QStringLiteral("1234")), {}},
        {HttpRequestEncoder::encodeNewPassword(QString()), {}},
        {HttpRequestEncoder::encodeUuid(QStringLiteral("o9x")), "uuid=o9x"},
        {HttpRequestEncoder::encodeUuid(QStringLiteral("")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain.constData());
        if (c.plain.isEmpty())
            EXPECT_TRUE(c.scrambled.isNull());
        else
            EXPECT_EQ(unscramble(c.scrambled), c.plain);
    }
}

// Signing has no minimum length, unlike scrambling: the empty text is signed too. An MD5 has 128
// bits, so 25 symbols fall short and 26 are needed.
TEST_F(EncoderTest, SignatureIsMd5WithTheSuffixInTheSignatureAlphabet)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("a:1c:77deviceUId:D-1FuncTag:40000016platform:3"),
        QStringLiteral("nickname:张三 \"q\""),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString sv = HttpRequestEncoder::encodeParamWithKey(text);
        EXPECT_EQ(sv.size(), 26);
        EXPECT_EQ(sv, expectedSignature(text));
        // The 26th symbol carries the digest's last three bits and two zero bits.
        EXPECT_EQ(TestKeys().signatureAlphabet.indexOf(char(sv.back().unicode())) % 4, 0);
    }
}

// Runs the openssl command, so it has to be installed and on the path; otherwise waitForStarted
// fails the test.
TEST_F(EncoderTest, SignatureAgreesWithTheOpensslCommand)
{
    const QString text = QStringLiteral("channel:77deviceUId:D-1FuncTag:40001001platform:3up:XYZ");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5")});
    ASSERT_TRUE(openssl.waitForStarted());
    openssl.write(text.toUtf8() + TestKeys().signatureSuffix);
    // openssl reads until its input ends, so without this it would go on waiting and
    // waitForFinished would time out.
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished());
    const QString printed = QString::fromLatin1(openssl.readAllStandardOutput());
    // Anchored at the end because openssl may print a label before the digest.
    const auto match = QRegularExpression(QStringLiteral("([0-9a-f]{32})\\s*$")).match(printed);
    ASSERT_TRUE(match.hasMatch()) << printed.toStdString();
    const QByteArray digest = QByteArray::fromHex(match.captured(1).toLatin1());
    // The hex is turned back into the 16 raw bytes first; the symbols encode those bytes, not
    // their hex digits.
    EXPECT_EQ(HttpRequestEncoder::encodeParamWithKey(text), toBase32(digest, TestKeys().signatureAlphabet));
}

TEST_F(EncoderTest, DecodeUDPD)
{
    const auto pair = [](const char* userId, const char* password) {
        return QVariantMap{{QStringLiteral("userId"), QString::fromLatin1(userId)},
                           {QStringLiteral("password"), QString::fromLatin1(password)}};
    };
    // Written by hand, offsets 7 and 200 in turn: "042" + 7 = '1'; "056" + 200 = 256, a zero
    // byte, which adds nothing but still counts as a group; "+51" + 7 = ':'; "-80" + 200 = 'x'.
    const QString handWritten = QString::fromLatin1(QByteArray("042056+51-80").toBase64());
    struct Case {
        QString udpd;
        QVariantMap expected;
    };
    // The decoded text needs exactly one colon. "7:" is accepted with an empty password, while no
    // colon, two colons or undecodable input give an empty map.
    const Case cases[] = {
        {udpdOf("10086:pa55word"), pair("10086", "pa55word")},
        {handWritten, pair("1", "x")},
        {udpdOf("7:"), pair("7", "")},
        {udpdOf("10086pa55word"), {}},
        {udpdOf("1:2:3"), {}},
        {QStringLiteral("@@not base64@@"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.udpd.toStdString());
        EXPECT_EQ(HttpRequestEncoder::decodeUDPD(c.udpd), c.expected);
    }
}

TEST_F(EncoderTest, MalformedConstantsStopEveryOperation)
{
    struct Case {
        const char* key;
        QString value;
    };
    // One broken constant per row: wrong lengths, a repeated symbol in an alphabet of the right
    // size, a seed beyond one byte, a schedule start with equal numbers or only one, and an offset
    // that is not a number.
    const Case cases[] = {
        {EncoderKeys::kPermutationKey, QStringLiteral("short")},
        {EncoderKeys::kPermutationKey, QStringLiteral("nine-char")},
        {EncoderKeys::kSignatureSuffix, QStringLiteral("fifteen-chars!!")},
        {EncoderKeys::kScramblingAlphabet, QStringLiteral("22345678ABCDEFGHJKLMNPQRSTUVWXYZ")},
        {EncoderKeys::kSignatureAlphabet, QStringLiteral("ZYX")},
        {EncoderKeys::kFirstBlockSeed, QStringLiteral("256")},
        {EncoderKeys::kScheduleStart, QStringLiteral("9,9")},
        {EncoderKeys::kScheduleStart, QStringLiteral("1")},
        {EncoderKeys::kReverseOffsets, QStringLiteral("7,x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Puts back the constant the previous row broke, so that each failure comes from this
        // row's setting alone.
        useTestKeys();
        setEncoderSetting(c.key, c.value);
        // The three inputs are acceptable under good constants, so an empty result can only come
        // from the broken one. Each operation has to refuse even when the constant belongs to
        // another, as with a bad reverse offset and encodeParam.
        EXPECT_TRUE(HttpRequestEncoder::encodeParam(QStringLiteral("uuid=long enough")).isNull());
        EXPECT_TRUE(HttpRequestEncoder::encodeParamWithKey(QStringLiteral("x")).isNull());
        EXPECT_TRUE(HttpRequestEncoder::decodeUDPD(udpdOf("1:2")).isEmpty());
    }
}

} // namespace
