// Drives the decoder under test the way the engine does: one packet per call.
#pragma once

#include <vector>

#include "native/codecs/aacdec/aacdec.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {

struct OurStream {
    std::vector<Pcm> frames;   // per packet
    std::vector<int> consumed; // bytes consumed per packet
    std::vector<int> codes;    // return code per packet
    bool opened = false;
};

// A stream description for a raw or ADTS LC stream without SBR.
inline AACDecStreamInfo PlainInfo(int headerKind, int sampleRate, int channels)
{
    AACDecStreamInfo info{};
    info.objectType = 2;
    info.sampleRate = uint32_t(sampleRate);
    info.channels = channels;
    info.headerKind = headerKind;
    return info;
}

inline OurStream DecodeOurs(const std::vector<Bytes>& packets, const AACDecStreamInfo& info,
                            const AACDecOutputSpec* spec = nullptr)
{
    OurStream s;
    AACDecHandle h = AACDecOpen(&info, spec);
    if (h == nullptr) {
        return s;
    }
    s.opened = true;
    std::vector<uint8_t> out(1 << 16);
    for (const Bytes& p : packets) {
        AACDecInput in{p.data(), int32_t(p.size()), 0};
        AACDecOutput o{out.data(), int32_t(out.size()), 0};
        int32_t frames = 0;
        int code = AACDecDecode(h, &in, &o, &frames);
        const int16_t* samples = reinterpret_cast<const int16_t*>(out.data());
        s.frames.emplace_back(samples, samples + o.written / 2);
        s.consumed.push_back(in.consumed);
        s.codes.push_back(code);
    }
    AACDecClose(h);
    return s;
}

} // namespace aactest
