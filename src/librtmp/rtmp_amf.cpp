// AMF0 bodies built with librtmp's encoders, and the secure-token answer.
#include "src/librtmp/rtmp_internal.h"

#include <cstring>
#include <vector>

// ---- AMF0 body ----------------------------------------------------------------------------

void AmfBody::String(std::string_view value)
{
    const AVal v = AvalOf(value);
    Put([&](char* out, char* end) { return AMF_EncodeString(out, end, &v); });
}

void AmfBody::Number(double value)
{
    Put([&](char* out, char* end) { return AMF_EncodeNumber(out, end, value); });
}

void AmfBody::Boolean(bool value)
{
    Put([&](char* out, char* end) { return AMF_EncodeBoolean(out, end, value ? 1 : 0); });
}

void AmfBody::Null()
{
    Raw(std::string_view("\x05", 1));
}
void AmfBody::ObjectStart()
{
    Raw(std::string_view("\x03", 1));
}
void AmfBody::ObjectEnd()
{
    Raw(std::string_view("\x00\x00\x09", 3));
}

void AmfBody::NamedString(std::string_view name, std::string_view value)
{
    const AVal n = AvalOf(name);
    const AVal v = AvalOf(value);
    Put([&](char* out, char* end) { return AMF_EncodeNamedString(out, end, &n, &v); });
}

void AmfBody::NamedNumber(std::string_view name, double value)
{
    const AVal n = AvalOf(name);
    Put([&](char* out, char* end) { return AMF_EncodeNamedNumber(out, end, &n, value); });
}

void AmfBody::NamedBoolean(std::string_view name, bool value)
{
    const AVal n = AvalOf(name);
    Put([&](char* out, char* end) { return AMF_EncodeNamedBoolean(out, end, &n, value ? 1 : 0); });
}

void AmfBody::Raw(std::string_view bytes)
{
    Put([&](char* out, char* end) -> char* {
        if (static_cast<size_t>(end - out) < bytes.size()) {
            return nullptr;
        }
        std::memcpy(out, bytes.data(), bytes.size());
        return out + bytes.size();
    });
}

// ---- Secure token -------------------------------------------------------------------------

std::string RtmpDecodeSecureToken(std::string_view key, std::string_view hexText)
{
    // Key: the first 16 characters packed into four little-endian words.
    uint32_t k[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < key.size() && i < 16; ++i) {
        k[i / 4] |= uint32_t(uint8_t(key[i])) << (8 * (i % 4));
    }
    // Text: hexadecimal, eight digits per little-endian word; missing digits count as zero.
    auto nibble = [](char c) -> uint32_t { return (c & 0x40) ? (c & 0x0F) + 9 : (c & 0x0F); };
    const size_t n = (hexText.size() + 7) / 8;
    if (n == 0) {
        return {};
    }
    std::vector<uint32_t> v(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            const size_t at = i * 8 + b * 2;
            const uint32_t hi = at < hexText.size() ? nibble(hexText[at]) : 0;
            const uint32_t lo = at + 1 < hexText.size() ? nibble(hexText[at + 1]) : 0;
            v[i] |= ((hi << 4) + lo) << (8 * b);
        }
    }
    // XXTEA decryption.
    constexpr uint32_t kDelta = 0x9E3779B9;
    const uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    uint32_t z = 0;
    auto mx = [&](uint32_t p, uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
    };
    while (sum != 0) {
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(static_cast<uint32_t>(p), e);
        }
        z = v[n - 1];
        y = v[0] -= mx(0, e);
        sum -= kDelta;
    }
    std::string out(hexText.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(v[i / 4] >> (8 * (i % 4)));
    }
    return out;
}
