// The request signer and credential scrambler shared with the server.
//
// Seven constants configure it; they are deployment values the server holds too, read from the
// settings (Info.json, each overridable through LUVO_SETTING_<KEY>), never built into the code.
// While a constant is missing or malformed every operation fails: encodings give a null text
// and decodeUDPD an empty dictionary, so a request that needs them is refused, never sent
// half-signed.
//
// All operations are pure functions of their arguments and the settings; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

struct EncoderKeys {
    // Setting keys.
    static constexpr const char* kPermutationKey = "encoder_permutation_key";
    static constexpr const char* kSignatureSuffix = "encoder_signature_suffix";
    static constexpr const char* kScramblingAlphabet = "encoder_scrambling_alphabet";
    static constexpr const char* kSignatureAlphabet = "encoder_signature_alphabet";
    static constexpr const char* kFirstBlockSeed = "encoder_first_block_seed";
    static constexpr const char* kScheduleStart = "encoder_schedule_start";   // [f, g] or "f,g"
    static constexpr const char* kReverseOffsets = "encoder_reverse_offsets"; // [x, y] or "x,y"

    QByteArray permutationKey;     // 8 printable ASCII characters: 64 key bits mixed into each block
    QByteArray signatureSuffix;    // 16 printable ASCII characters appended before the digest
    QByteArray scramblingAlphabet; // 32 distinct symbols of scrambled texts
    QByteArray signatureAlphabet;  // 32 distinct symbols of signatures
    quint8 firstBlockSeed = 0;
    std::array<quint32, 2> scheduleStart{}; // first two terms of the key-bit placement sequence
    std::array<quint8, 2> reverseOffsets{}; // added alternately to the groups of "udpd"

    // The keys as the settings give them; empty (after one diagnostic naming the key, never its
    // value) while one is missing or malformed.
    static std::optional<EncoderKeys> fromSettings();
};

class HttpRequestEncoder {
public:
    // The text's UTF-8 bytes scrambled in blocks of 12 and written with the scrambling alphabet;
    // null for a text of fewer than 8 bytes (or a null text).
    static QString encodeParam(const QString& text);

    // encodeParam of "u=<name>&p=<password>", the name percent-escaped as in a URL (reserved
    // characters such as '&' and '=' stay), the password as typed. Null when either is null or
    // the text is too short.
    static QString encodeUserNameAndPassword(const QString& userName, const QString& password);
    // encodeParam of "uuid=<id>"; null for a null id.
    static QString encodeUuid(const QString& uuid);
    // encodeParam of "dp=<password>"; null for a null password or one of fewer than 5 bytes.
    static QString encodeNewPassword(const QString& password);

    // The signature of a text: MD5 of its UTF-8 bytes and the signature suffix, in 26 symbols of
    // the signature alphabet (the last one holds three bits and two zero bits).
    static QString encodeParamWithKey(const QString& text);

    // The server's "udpd" text (Base64 of three-character decimal groups) read back into
    // {"userId", "password"}; empty when it is not Base64 or does not hold exactly one colon.
    static QVariantMap decodeUDPD(const QString& udpd);
};
