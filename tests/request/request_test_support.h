// Shared by the request tests: the encoder's test constants, and readings of the encoder's output
// written here from the format's description, independently of the encoder's code.
#pragma once

#include "tests/support/independent_json.h"
#include "tests/support/luvo_test.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

// The test's own encoder constants (the deployment's never appear in tests).
struct TestKeys {
    QByteArray permutationKey = "Tk8#pQ2z";
    QByteArray signatureSuffix = "test-suffix-0123";
    QByteArray scramblingAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    QByteArray signatureAlphabet = "ZYXWVUTSRQPNMLKJHGFEDCBA98765432";
    int firstBlockSeed = 165;
    // Close to 2^32, so the position sums and the sequence wrap from the first steps on.
    std::array<quint32, 2> scheduleStart{4294967000u, 4294967290u};
    std::array<int, 2> reverseOffsets{7, 200};
};

inline constexpr int kTestChannel = 77;

// Points the settings (through their environment overrides) at `keys` and the channel at
// kTestChannel; the keys stay in force for the following tests of the process.
void useTestKeys(const TestKeys& keys = TestKeys());
// Overrides one encoder setting (a key of EncoderKeys) with `value`.
void setEncoderSetting(const char* key, const QString& value);

// Every test of the area starts on the test constants.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override { useTestKeys(); }
};

// Base 32 over `alphabet` read back into bytes; empty when a symbol is foreign or the padding
// bits are not zero.
std::optional<QByteArray> fromBase32(const QString& text, const QByteArray& alphabet);
QString toBase32(const QByteArray& bytes, const QByteArray& alphabet);

// A scrambled text read back: the block outputs it holds (20 bytes each, the last 9 to 20).
std::optional<QList<QByteArray>> scrambledBlocks(const QString& text, const TestKeys& keys = TestKeys());
// One block output read back with `seed`; empty when the key bits are not where they belong.
std::optional<QByteArray> unscrambleBlock(const QByteArray& output, quint8 seed, const TestKeys& keys = TestKeys());
// The whole text read back into the bytes that were scrambled.
std::optional<QByteArray> unscramble(const QString& text, const TestKeys& keys = TestKeys());

// The signature as the server computes it: Qt's MD5 of the text and the suffix, in base 32.
QString expectedSignature(const QString& text, const TestKeys& keys = TestKeys());

// A "udpd" text as the server writes it: each character less the offsets in turn, as a
// three-character decimal group, all in Base64.
QString udpdOf(const QByteArray& plain, const TestKeys& keys = TestKeys());

// A JSON object read with json-parser as a map; empty when the text is not one JSON object.
QVariantMap objectOf(const QString& text);
