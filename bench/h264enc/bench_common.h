// Shared by the h264enc benchmark's translation units (x264 and OpenH264 headers clash).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string input, out, recon;
    int width = 0, height = 0;
    int fps = 0;
    int kbps = 0;
    int idrInterval = 0; // 0: the encoder's default
    int qp = -1;
    bool compare = false;
    bool set = false; // --set: the built-in inputs, made with ffmpeg, one row each
    int passes = 3;   // with --compare: passes per encoder, the fastest counts
};

struct Result {
    std::string name;
    double seconds = 0; // time spent inside the encoder's calls
    size_t bytes = 0;
    double psnrY = 0;
    bool ok = true;
    int skipped = 0; // frames that went out as one all-skip slice (dropped or static)
};

using Frames = std::vector<std::vector<uint8_t>>;

// Reference encoders at the target bit rate, one thread each; append their Annex-B output.
Result RunX264(const Options& o, const Frames& frames, std::vector<uint8_t>* stream);
Result RunOpenH264(const Options& o, const Frames& frames, std::vector<uint8_t>* stream);

} // namespace bench
