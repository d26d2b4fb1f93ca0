// h264enc: times our H.264 encoder on raw I420 input and, with --compare, x264 and OpenH264 on
// the same frames in the same process at the same bit rate. Every stream is decoded with
// libavcodec for PSNR-Y; our decoded pictures must equal our reconstruction.
//
//   h264enc --input IN.yuv --size WxH --fps F --kbps K [--idr-interval N] [--qp Q]
//           --out OUT.264 [--recon RECON.yuv] [--compare [--passes N]]
//
// Every encoder holds K kbit/s with its own rate control and codes IPPP streams with an IDR
// frame every N frames (default 8, as the application does); --qp is our initial QP (26). All
// three run single-threaded and are timed inside their encode calls only. With --compare each
// codes the sequence N times (default 3), the three taking turns, each pass with a fresh encoder;
// the fastest pass of each counts, so no side pays alone for a cold start or a busy moment of the
// machine. Ours may drop frames to
// hold the rate (an all-skip slice), the references code every frame: the table prints the drops
// and the time per coded frame, whose ratio is the fair one.
#include "native/codecs/h264enc/h264enc.h"
#include "native/codecs/platform/mcpu.h"

#include "bench/h264enc/bench_common.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::Frames;
using bench::Options;
using bench::Result;

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "h264enc: %s\nusage: h264enc --input IN.yuv --size WxH --fps F --kbps K "
                 "[--idr-interval N] [--qp Q] --out OUT.264 [--recon RECON.yuv] [--compare [--passes N]]\n",
                 why);
    std::exit(2);
}

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(("missing value for " + arg).c_str());
            }
            return argv[++i];
        };
        if (arg == "--input") {
            o.input = value();
        } else if (arg == "--size") {
            if (std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height) != 2) {
                Usage("--size takes WxH");
            }
        } else if (arg == "--fps") {
            o.fps = std::atoi(value().c_str());
        } else if (arg == "--kbps") {
            o.kbps = std::atoi(value().c_str());
        } else if (arg == "--idr-interval") {
            o.idrInterval = std::atoi(value().c_str());
        } else if (arg == "--qp") {
            o.qp = std::atoi(value().c_str());
        } else if (arg == "--out") {
            o.out = value();
        } else if (arg == "--recon") {
            o.recon = value();
        } else if (arg == "--compare") {
            o.compare = true;
        } else if (arg == "--passes") {
            o.passes = std::atoi(value().c_str());
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    if (o.input.empty() || o.out.empty() || o.width <= 0 || o.height <= 0 || o.fps <= 0 || o.kbps <= 0 ||
        o.passes < 1) {
        Usage("--input, --size, --fps, --kbps and --out are required");
    }
    return o;
}

size_t FrameBytes(const Options& o)
{
    return static_cast<size_t>(o.width) * o.height + 2 * static_cast<size_t>((o.width + 1) / 2) * ((o.height + 1) / 2);
}

std::vector<std::vector<uint8_t>> ReadFrames(const Options& o)
{
    FILE* f = std::fopen(o.input.c_str(), "rb");
    if (!f) {
        Usage(("cannot open " + o.input).c_str());
    }
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame(FrameBytes(o));
    while (std::fread(frame.data(), 1, frame.size(), f) == frame.size()) {
        frames.push_back(frame);
    }
    std::fclose(f);
    if (frames.empty()) {
        Usage("the input holds no whole frame");
    }
    return frames;
}

double PsnrY(const uint8_t* a, const uint8_t* b, int width, int height)
{
    double sse = 0;
    for (int i = 0; i < width * height; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sse += d * d;
    }
    if (sse == 0) {
        return 100.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * width * height / sse);
}

// Decodes a whole Annex-B stream and returns the pictures as packed I420.
std::vector<std::vector<uint8_t>> DecodeStream(const std::vector<uint8_t>& stream, int width, int height)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::vector<uint8_t>> pictures;
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            std::vector<uint8_t> pic(static_cast<size_t>(width) * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
            uint8_t* dst = pic.data();
            for (int y = 0; y < height; ++y, dst += width) {
                std::memcpy(dst, frame->data[0] + y * frame->linesize[0], width);
            }
            for (int plane = 1; plane <= 2; ++plane) {
                for (int y = 0; y < (height + 1) / 2; ++y, dst += (width + 1) / 2) {
                    std::memcpy(dst, frame->data[plane] + y * frame->linesize[plane], (width + 1) / 2);
                }
            }
            pictures.push_back(std::move(pic));
        }
    };
    // The parser cuts the stream into access units, one packet each.
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    const uint8_t* data = stream.data();
    int left = static_cast<int>(stream.size());
    while (left > 0 || data) {
        uint8_t* unit = nullptr;
        int unitSize = 0;
        const int used = av_parser_parse2(parser, ctx, &unit, &unitSize, left > 0 ? data : nullptr, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (left == 0) {
            data = nullptr; // this was the flush call
        } else {
            data += used;
            left -= used;
        }
        if (unitSize > 0) {
            av_new_packet(packet, unitSize);
            std::memcpy(packet->data, unit, unitSize);
            avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
            drain();
        }
    }
    av_parser_close(parser);
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return pictures;
}

void Score(Result& r, const std::vector<uint8_t>& stream, const std::vector<std::vector<uint8_t>>& frames,
           const Options& o)
{
    const auto decoded = DecodeStream(stream, o.width, o.height);
    if (decoded.size() != frames.size()) {
        std::fprintf(stderr, "%s: decoded %zu of %zu frames\n", r.name.c_str(), decoded.size(), frames.size());
        r.ok = false;
    }
    double sum = 0;
    const size_t n = decoded.size() < frames.size() ? decoded.size() : frames.size();
    for (size_t i = 0; i < n; ++i) {
        sum += PsnrY(frames[i].data(), decoded[i].data(), o.width, o.height);
    }
    r.psnrY = n ? sum / n : 0;
    r.bytes = stream.size();
}

// ---- Our encoder --------------------------------------------------------------------------

H264EncContext* CreateOurs(const Options& o, int qp)
{
    H264EncParams params{};
    params.width = o.width;
    params.height = o.height;
    params.idrInterval = o.idrInterval > 0 ? o.idrInterval : 0;
    params.frameRate = o.fps;
    params.bitRate = o.kbps * 1000;
    params.initialQp = qp;
    params.layout = H264ENC_LAYOUT_I420;
    H264EncContext* enc = H264EncCreate(&params);
    if (enc && o.idrInterval > 0 && o.idrInterval < 8) {
        int32_t interval = o.idrInterval; // creation raises intervals below 8
        H264EncSetParam(enc, H264ENC_PARAM_IDR_INTERVAL, &interval);
    }
    return enc;
}

// Encodes frames; with `recon` it also collects the reconstructed pictures (untimed).
Result RunOurs(const Options& o, int qp, const std::vector<std::vector<uint8_t>>& frames, std::vector<uint8_t>* stream,
               std::vector<std::vector<uint8_t>>* recon)
{
    Result r;
    r.name = "ours";
    H264EncContext* enc = CreateOurs(o, qp);
    if (!enc) {
        std::fprintf(stderr, "H264EncCreate failed\n");
        std::exit(1);
    }
    std::vector<uint8_t> out(FrameBytes(o) * 4 + (1 << 16));
    Clock::duration busy{};
    for (const std::vector<uint8_t>& picture : frames) {
        H264EncFrame frame{};
        frame.picture = picture.data();
        frame.output = out.data();
        frame.outputCapacity = static_cast<int32_t>(out.size());
        const auto start = Clock::now();
        const int32_t rc = H264EncEncodeFrame(enc, &frame);
        busy += Clock::now() - start;
        if (rc != H264ENC_OK) {
            std::fprintf(stderr, "H264EncEncodeFrame failed: 0x%x\n", rc);
            std::exit(1);
        }
        stream->insert(stream->end(), out.begin(), out.begin() + frame.outputLength);
        if (frame.nalCount == 1 && frame.outputLength <= 16) {
            ++r.skipped;
        }
        if (recon) {
            recon->emplace_back(FrameBytes(o));
            H264EncGetReconstruction(enc, recon->back().data());
        }
    }
    H264EncDestroy(enc);
    r.seconds = std::chrono::duration<double>(busy).count();
    r.bytes = stream->size();
    return r;
}

double Kbps(size_t bytes, size_t frames, int fps)
{
    return frames ? bytes * 8.0 * fps / frames / 1000.0 : 0;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = Parse(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const auto frames = ReadFrames(o);
    const int qp = o.qp >= 0 ? o.qp : 26;

    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> recon;
    Result ours = RunOurs(o, qp, frames, &stream, &recon);
    WriteFile(o.out, stream.data(), stream.size());
    if (!o.recon.empty()) {
        FILE* f = std::fopen(o.recon.c_str(), "wb");
        for (const auto& pic : recon) {
            std::fwrite(pic.data(), 1, pic.size(), f);
        }
        std::fclose(f);
    }
    // Our decoded pictures must be our reconstruction.
    const auto decoded = DecodeStream(stream, o.width, o.height);
    size_t mismatches = decoded.size() == recon.size() ? 0 : 1;
    for (size_t i = 0; i < decoded.size() && i < recon.size(); ++i) {
        mismatches += decoded[i] != recon[i];
    }
    Score(ours, stream, frames, o);
    const double oursFps = frames.size() / ours.seconds;
    std::printf("ours: %zu frames %dx%d, initial QP %d, %.1f fps, %.1f kbit/s (target %d), PSNR-Y %.2f dB, "
                "dropped (all-skip) frames %d, %.3f ms per coded frame, decoded == recon: %s\n",
                frames.size(), o.width, o.height, qp, oursFps, Kbps(ours.bytes, frames.size(), o.fps), o.kbps,
                ours.psnrY, ours.skipped,
                ours.seconds * 1000 / std::max<size_t>(1, frames.size() - static_cast<size_t>(ours.skipped)),
                mismatches == 0 ? "yes" : "NO");
    if (!o.compare) {
        return mismatches == 0 ? 0 : 1;
    }

    std::vector<uint8_t> x264Stream, openh264Stream;
    Result x = bench::RunX264(o, frames, &x264Stream);
    if (x.ok) {
        Score(x, x264Stream, frames, o);
    }
    Result w = bench::RunOpenH264(o, frames, &openh264Stream);
    if (w.ok) {
        Score(w, openh264Stream, frames, o);
    }
    // The later passes only time: every encoder here codes the same frames to the same stream.
    const auto keepFastest = [](Result& best, const Result& pass) {
        best.seconds = std::min(best.seconds, pass.seconds);
    };
    for (int pass = 1; pass < o.passes; ++pass) {
        std::vector<uint8_t> scratch;
        keepFastest(ours, RunOurs(o, qp, frames, &scratch, nullptr));
        if (x.ok) {
            scratch.clear();
            keepFastest(x, bench::RunX264(o, frames, &scratch));
        }
        if (w.ok) {
            scratch.clear();
            keepFastest(w, bench::RunOpenH264(o, frames, &scratch));
        }
    }
    // Frames our rate control dropped go out as one all-skip slice and cost next to nothing; fps
    // over all frames would count them as coded. The time per coded frame leaves them out (their
    // small cost stays in ours), and its ratio is the one to read. The references code every
    // frame (x264 does not drop; OpenH264's frame skip is off).
    std::printf("\nwhat each side does (every one single-threaded, timed inside its encode calls only, the fastest "
                "of %d passes taken in turns, IPPP with an IDR every %d frames, %d kbit/s):\n",
                o.passes, o.idrInterval > 0 ? o.idrInterval : 8, o.kbps);
    std::printf("  ours      Baseline CAVLC, its own leaky-bucket rate control, which may drop a frame (one "
                "all-skip slice); vector kernels: %s\n",
                MCpuHas(kMCpuAvx2) ? "AVX2 where written, else SSE2" : "SSE2");
    std::printf("  x264      Baseline CAVLC, preset ultrafast, tune zerolatency, ABR rate control, never drops\n");
    std::printf("  openh264  Baseline CAVLC, camera real-time usage, bit-rate rate control with frame skip off, "
                "one slice\n");
    std::printf("dropped: frames coded as one all-skip slice; ms/coded: time over the frames not dropped, and "
                "ms ours/ref compares those\n");
    std::printf("%-10s %7s %7s %10s %10s %10s %9s %12s %12s %12s\n", "encoder", "frames", "dropped", "fps(in)",
                "ms/coded", "kbit/s", "PSNR-Y", "ms ours/ref", "ours/kbit", "ours-PSNR");
    const auto msPerCoded = [&](const Result& r) {
        const size_t coded = frames.size() - static_cast<size_t>(r.skipped);
        return coded ? r.seconds * 1000 / coded : 0.0;
    };
    for (const Result* r : {&ours, &x, &w}) {
        if (!r->ok) {
            std::printf("%-10s failed\n", r->name.c_str());
            continue;
        }
        const double fps = frames.size() / r->seconds;
        const double kbps = Kbps(r->bytes, frames.size(), o.fps);
        std::printf("%-10s %7zu %7d %10.1f %10.3f %10.1f %9.2f %12.2f %12.2f %12.2f\n", r->name.c_str(), frames.size(),
                    r->skipped, fps, msPerCoded(*r), kbps, r->psnrY, msPerCoded(ours) / msPerCoded(*r),
                    Kbps(ours.bytes, frames.size(), o.fps) / kbps, ours.psnrY - r->psnrY);
    }
    return mismatches == 0 ? 0 : 1;
}
