// Decodes Annex-B H.264 with libavcodec, the judge of the encoder's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> i420; // tightly packed, chroma (w + 1) / 2 x (h + 1) / 2
};

class AvcDecoder {
public:
    AvcDecoder();
    ~AvcDecoder();
    AvcDecoder(const AvcDecoder&) = delete;
    AvcDecoder& operator=(const AvcDecoder&) = delete;

    // Feeds one access unit (all NAL units of a frame); appends the pictures that come out.
    // False when libavcodec reports an error.
    bool Decode(const uint8_t* data, size_t size, std::vector<DecodedPicture>* out);
    bool Flush(std::vector<DecodedPicture>* out);
    // libavcodec's error messages since construction (its log is captured per process).
    static std::string TakeErrors();

private:
    bool Drain(std::vector<DecodedPicture>* out);
    struct State;
    State* m_state;
};

// Runs the trace_headers bitstream filter over a stream and returns its log: one line per
// syntax element, "name = value".
std::string TraceHeaders(const uint8_t* data, size_t size);
