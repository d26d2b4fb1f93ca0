// h264enc: times our H.264 encoder on raw I420 input and, with --compare, x264 and OpenH264 on
// the same frames in the same process at the same bit rate. Every stream is decoded with
// libavcodec for PSNR-Y; our decoded pictures must equal our reconstruction.
//
//   h264enc --input IN.yuv --size WxH --fps F --kbps K [--idr-interval N] [--qp Q]
//           --out OUT.264 [--recon RECON.yuv] [--compare [--passes N]]
//   h264enc --set [--passes N] [--idr-interval N]
//
// --set makes its own inputs with ffmpeg's lavfi sources in $TMPDIR (300 frames each: testsrc2
// at 320x240 and 640x480, a fast pan, and the hard ones: dense detail from the life source,
// noise on a pan, a scene cut every second) and compares the three encoders on each, one row
// per input. x264's rate control overshoots its target; for PSNR at the same rate it is also
// asked for the rate ours came out at (scaled up to three times until within 1 %, untimed).
//
// Every encoder holds K kbit/s with its own rate control and codes IPPP streams with an IDR
// frame every N frames (default 8, as the application does); --qp is our initial QP (26). All
// three run single-threaded and are timed inside their encode calls only. With --compare each
// codes the sequence N times (default 3), the three taking turns, each pass with a fresh encoder;
// the fastest pass of each counts, so no side pays alone for a cold start or a busy moment of the
// machine. Ours may drop frames to
// hold the rate (an all-skip slice), the references code every frame: the table prints the drops
// and the time per coded frame, whose ratio is the fair one. x264 is held to the 512-byte slices
// ours makes by default; OpenH264 codes one slice a frame.
//
// Figures (--set, pinned to one core of an 8-core machine at load 1.5-2.2, three runs): ours / x264
// per coded frame 1.10-1.16 (testsrc2 320x240), 0.91-1.00 (testsrc2 640x480), 0.92-0.98 (fast
// pan), 0.99-1.01 (life), 1.13-1.15 (noise on a pan), 1.05-1.08 (scene cuts); PSNR-Y against x264
// at our rate +0.83, -0.87, -0.04, +0.27, +0.08, +0.20 dB; drops 0 but the scene cuts' 7 of 300.
// x264 ultrafast decides less than ours: intra 16x16 only, one 16x16 partition at full pel, no
// deblocking; ours weighs intra 4x4 against the activity-raised inter cost, three more
// partitionings and quarter-pel vectors, and deblocks.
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
#include <initializer_list>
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
                 "[--idr-interval N] [--qp Q] --out OUT.264 [--recon RECON.yuv] [--compare [--passes N]]\n"
                 "       h264enc --set [--passes N] [--idr-interval N]\n",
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
        } else if (arg == "--set") {
            o.set = true;
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    if (o.set) {
        if (o.passes < 1) {
            Usage("--passes takes at least 1");
        }
        return o;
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

// ---- Comparison -------------------------------------------------------------------------

struct Comparison {
    Result ours, x264, openh264;
    Result x264AtOurs; // x264 asked for the rate ours came out at (its rate control overshoots)
    size_t frames = 0;
    bool reconMatches = true;
};

// x264 scored at the rate of `bytes`: asked again for its target scaled by how far its stream
// came out from `bytes`, up to three times, until within 1 % (untimed).
Result X264AtRate(const Options& o, const Frames& frames, size_t bytes, const Result& first)
{
    Result best = first;
    Options asked = o;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double off = static_cast<double>(best.bytes) / static_cast<double>(bytes);
        if (off > 0.99 && off < 1.01) {
            break;
        }
        asked.kbps = std::max(1, static_cast<int>(std::lround(asked.kbps / off)));
        std::vector<uint8_t> stream;
        Result pass = bench::RunX264(asked, frames, &stream);
        if (!pass.ok) {
            break;
        }
        Score(pass, stream, frames, o);
        best = pass;
    }
    return best;
}

// Codes `frames` with the three encoders (ours first, then in turns), scores each stream and
// keeps each one's fastest pass. `stream` gets our stream, `recon` our reconstruction.
Comparison Compare(const Options& o, int qp, const Frames& frames, std::vector<uint8_t>* stream,
                   std::vector<std::vector<uint8_t>>* recon)
{
    Comparison r;
    r.frames = frames.size();
    r.ours = RunOurs(o, qp, frames, stream, recon);
    // Our decoded pictures must be our reconstruction.
    const auto decoded = DecodeStream(*stream, o.width, o.height);
    size_t mismatches = decoded.size() == recon->size() ? 0 : 1;
    for (size_t i = 0; i < decoded.size() && i < recon->size(); ++i) {
        mismatches += decoded[i] != (*recon)[i];
    }
    r.reconMatches = mismatches == 0;
    Score(r.ours, *stream, frames, o);
    if (!o.compare) {
        return r;
    }
    std::vector<uint8_t> x264Stream, openh264Stream;
    r.x264 = bench::RunX264(o, frames, &x264Stream);
    if (r.x264.ok) {
        Score(r.x264, x264Stream, frames, o);
    }
    if (r.x264.ok) {
        r.x264AtOurs = X264AtRate(o, frames, r.ours.bytes, r.x264);
    }
    r.openh264 = bench::RunOpenH264(o, frames, &openh264Stream);
    if (r.openh264.ok) {
        Score(r.openh264, openh264Stream, frames, o);
    }
    // The later passes only time: every encoder here codes the same frames to the same stream.
    const auto keepFastest = [](Result& best, const Result& pass) {
        best.seconds = std::min(best.seconds, pass.seconds);
    };
    for (int pass = 1; pass < o.passes; ++pass) {
        std::vector<uint8_t> scratch;
        keepFastest(r.ours, RunOurs(o, qp, frames, &scratch, nullptr));
        if (r.x264.ok) {
            scratch.clear();
            keepFastest(r.x264, bench::RunX264(o, frames, &scratch));
        }
        if (r.openh264.ok) {
            scratch.clear();
            keepFastest(r.openh264, bench::RunOpenH264(o, frames, &scratch));
        }
    }
    return r;
}

// Time per frame not dropped: frames our rate control dropped go out as one all-skip slice and
// cost next to nothing, so fps over all frames would count them as coded.
double MsPerCoded(const Result& r, size_t frames)
{
    const size_t coded = frames - static_cast<size_t>(r.skipped);
    return coded ? r.seconds * 1000 / coded : 0.0;
}

void PrintSides(const Options& o)
{
    std::printf("what each side does (every one single-threaded, timed inside its encode calls only, the fastest "
                "of %d passes taken in turns, IPPP with an IDR every %d frames, at the row's kbit/s):\n",
                o.passes, o.idrInterval > 0 ? o.idrInterval : 8);
    std::printf("  ours      Baseline CAVLC, slices of at most %d bytes (its default), its own leaky-bucket rate "
                "control (a buffer of 0.78 s): a frame that "
                "would overflow it is coded again at the highest QP with a whole-step dead zone, and dropped (one "
                "all-skip slice) only if it still would; vector kernels: %s\n",
                int(H264ENC_DEFAULT_MAX_SLICE), MCpuHas(kMCpuAvx2) ? "AVX2 where written, else SSE2" : "SSE2");
    std::printf(
        "  x264      Baseline CAVLC, preset ultrafast, tune zerolatency, slices of at most %d bytes as ours, ABR "
        "rate control without a buffer limit (it may overshoot the rate), never drops\n",
        int(H264ENC_DEFAULT_MAX_SLICE));
    std::printf("  openh264  Baseline CAVLC, camera real-time usage, bit-rate rate control with frame skip off, "
                "one slice\n");
}

// ---- The set of inputs ----------------------------------------------------------------------

struct SetInput {
    const char* name;
    int width, height, fps, kbps;
    const char* graph; // ffmpeg's lavfi input, 300 frames taken
};

// The everyday pictures and the hard ones, each made by ffmpeg's lavfi sources.
constexpr SetInput kSet[] = {
    {"testsrc2", 320, 240, 10, 200, "testsrc2=s=320x240:r=10"},
    {"testsrc2", 640, 480, 15, 500, "testsrc2=s=640x480:r=15"},
    {"fast pan", 640, 480, 15, 500, "testsrc2=s=2000x480:r=15,crop=640:480:'mod(t*240,1360)':0"},
    {"dense detail (life)", 640, 480, 15, 500, "life=s=640x480:r=15:ratio=0.5:seed=7"},
    {"noise on a pan", 640, 480, 15, 500,
     "testsrc2=s=1600x480:r=15,crop=640:480:'mod(t*120,960)':0,noise=alls=24:allf=t"},
    {"scene cut every second", 640, 480, 15, 500,
     "mandelbrot=s=640x480:r=15[a];cellauto=s=640x480:r=15:rule=30:seed=7[b];testsrc2=s=640x480:r=15[c];"
     "life=s=640x480:r=15:ratio=0.3:mold=20:seed=7[d];smptehdbars=s=640x480:r=15,noise=alls=8:allf=t[e];"
     "[a]trim=0:4,setpts=N/15/TB,split=4[a0][a1][a2][a3];[b]trim=0:4,setpts=N/15/TB,split=4[b0][b1][b2][b3];"
     "[c]trim=0:4,setpts=N/15/TB,split=4[c0][c1][c2][c3];[d]trim=0:4,setpts=N/15/TB,split=4[d0][d1][d2][d3];"
     "[e]trim=0:4,setpts=N/15/TB,split=4[e0][e1][e2][e3];"
     "[a0]trim=0:1[A0];[a1]trim=1:2,setpts=PTS-STARTPTS[A1];[a2]trim=2:3,setpts=PTS-STARTPTS[A2];"
     "[a3]trim=3:4,setpts=PTS-STARTPTS[A3];[b0]trim=0:1[B0];[b1]trim=1:2,setpts=PTS-STARTPTS[B1];"
     "[b2]trim=2:3,setpts=PTS-STARTPTS[B2];[b3]trim=3:4,setpts=PTS-STARTPTS[B3];[c0]trim=0:1[C0];"
     "[c1]trim=1:2,setpts=PTS-STARTPTS[C1];[c2]trim=2:3,setpts=PTS-STARTPTS[C2];"
     "[c3]trim=3:4,setpts=PTS-STARTPTS[C3];[d0]trim=0:1[D0];[d1]trim=1:2,setpts=PTS-STARTPTS[D1];"
     "[d2]trim=2:3,setpts=PTS-STARTPTS[D2];[d3]trim=3:4,setpts=PTS-STARTPTS[D3];[e0]trim=0:1[E0];"
     "[e1]trim=1:2,setpts=PTS-STARTPTS[E1];[e2]trim=2:3,setpts=PTS-STARTPTS[E2];"
     "[e3]trim=3:4,setpts=PTS-STARTPTS[E3];[A0][B0][C0][D0][E0][A1][B1][C1][D1][E1][A2][B2][C2][D2][E2]"
     "[A3][B3][C3][D3][E3]concat=n=20:v=1:a=0,format=yuv420p[out0]"},
};

// Makes the input with ffmpeg into `path`; false when it could not.
bool MakeInput(const SetInput& in, const std::string& path)
{
    const std::string command = std::string("ffmpeg -v error -y -f lavfi -i \"") + in.graph +
                                "\" -frames:v 300 -pix_fmt yuv420p -f rawvideo \"" + path + "\"";
    return std::system(command.c_str()) == 0;
}

int RunSet(Options o)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    o.compare = true;
    PrintSides(o);
    std::printf("\nms/coded: time over the frames not dropped; ratios are ours / the reference (below 1: ours is "
                "faster; PSNR: ours minus the reference)\n");
    std::printf("%-24s %9s %7s %21s %23s %15s %15s %8s %8s %18s %17s\n", "input", "size", "dropped", "kbit/s ours/x/o",
                "ms/coded ours/x/o", "vs x264 (kbit)", "vs oh264 (kbit)", "fps(in)", "PSNR", "PSNR -x264/-oh264",
                "-x264 at our rate");
    bool ok = true;
    for (const SetInput& in : kSet) {
        const std::string path = dir + "/h264enc-set.yuv";
        if (!MakeInput(in, path)) {
            std::printf("%-24s could not be made with ffmpeg\n", in.name);
            ok = false;
            continue;
        }
        o.input = path;
        o.width = in.width;
        o.height = in.height;
        o.fps = in.fps;
        o.kbps = in.kbps;
        const Frames frames = ReadFrames(o);
        std::remove(path.c_str());
        std::vector<uint8_t> stream;
        std::vector<std::vector<uint8_t>> recon;
        const Comparison r = Compare(o, o.qp >= 0 ? o.qp : 26, frames, &stream, &recon);
        ok = ok && r.reconMatches && r.x264.ok && r.openh264.ok;
        const size_t n = r.frames;
        const double oursMs = MsPerCoded(r.ours, n), xMs = MsPerCoded(r.x264, n), wMs = MsPerCoded(r.openh264, n);
        char size[16], kbps[32], ms[40];
        std::snprintf(size, sizeof size, "%dx%d@%d", in.width, in.height, in.fps);
        std::snprintf(kbps, sizeof kbps, "%.0f/%.0f/%.0f", Kbps(r.ours.bytes, n, in.fps), Kbps(r.x264.bytes, n, in.fps),
                      Kbps(r.openh264.bytes, n, in.fps));
        std::snprintf(ms, sizeof ms, "%.3f/%.3f/%.3f", oursMs, xMs, wMs);
        char atOurs[32];
        std::snprintf(atOurs, sizeof atOurs, "%+.2f (%.0f)", r.ours.psnrY - r.x264AtOurs.psnrY,
                      Kbps(r.x264AtOurs.bytes, n, in.fps));
        // Each reference's own rate beside its ratio: one far over the target (OpenH264 on hard
        // inputs) did other work than ours, and its ratio says little.
        char vsX[32], vsW[32];
        std::snprintf(vsX, sizeof vsX, "%.2f (%.0f)", oursMs / xMs, Kbps(r.x264.bytes, n, in.fps));
        std::snprintf(vsW, sizeof vsW, "%.2f (%.0f)", oursMs / wMs, Kbps(r.openh264.bytes, n, in.fps));
        std::printf("%-24s %9s %3d/%3zu %21s %23s %15s %15s %8.2f %8.2f %9.2f/%+7.2f %17s%s\n", in.name, size,
                    r.ours.skipped, n, kbps, ms, vsX, vsW, r.x264.seconds / r.ours.seconds, r.ours.psnrY,
                    r.ours.psnrY - r.x264.psnrY, r.ours.psnrY - r.openh264.psnrY, atOurs,
                    r.reconMatches ? "" : "  (decoded != recon)");
        std::fflush(stdout);
    }
    std::printf("fps(in): ours over x264 in input frames per second (dropped frames counted as coded); -x264 at "
                "our rate: ours minus x264 asked for the rate ours came out at (x264's kbit/s then); (kbit): the "
                "rate that reference came out at, beside its ratio\n");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = Parse(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    if (o.set) {
        return RunSet(o);
    }
    const auto frames = ReadFrames(o);
    const int qp = o.qp >= 0 ? o.qp : 26;

    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> recon;
    const Comparison r = Compare(o, qp, frames, &stream, &recon);
    WriteFile(o.out, stream.data(), stream.size());
    if (!o.recon.empty()) {
        FILE* f = std::fopen(o.recon.c_str(), "wb");
        for (const auto& pic : recon) {
            std::fwrite(pic.data(), 1, pic.size(), f);
        }
        std::fclose(f);
    }
    const Result& ours = r.ours;
    std::printf("ours: %zu frames %dx%d, initial QP %d, %.1f fps, %.1f kbit/s (target %d), PSNR-Y %.2f dB, "
                "dropped (all-skip) frames %d, %.3f ms per coded frame, decoded == recon: %s\n",
                frames.size(), o.width, o.height, qp, frames.size() / ours.seconds,
                Kbps(ours.bytes, frames.size(), o.fps), o.kbps, ours.psnrY, ours.skipped,
                MsPerCoded(ours, frames.size()), r.reconMatches ? "yes" : "NO");
    if (!o.compare) {
        return r.reconMatches ? 0 : 1;
    }
    std::printf("\n");
    PrintSides(o);
    std::printf("dropped: frames coded as one all-skip slice; ms/coded: time over the frames not dropped, and "
                "ms ours/ref compares those\n");
    std::printf("%-10s %7s %7s %10s %10s %10s %9s %12s %12s %12s\n", "encoder", "frames", "dropped", "fps(in)",
                "ms/coded", "kbit/s", "PSNR-Y", "ms ours/ref", "ours/kbit", "ours-PSNR");
    Result atOurs = r.x264AtOurs;
    atOurs.name = "x264@ours"; // the rate ours came out at; its time is not taken
    for (const Result* x : std::initializer_list<const Result*>{&r.ours, &r.x264, &r.openh264, &atOurs}) {
        if (!x->ok) {
            std::printf("%-10s failed\n", x->name.c_str());
            continue;
        }
        const double kbps = Kbps(x->bytes, frames.size(), o.fps);
        std::printf("%-10s %7zu %7d %10.1f %10.3f %10.1f %9.2f %12.2f %12.2f %12.2f\n", x->name.c_str(), frames.size(),
                    x->skipped, frames.size() / x->seconds, MsPerCoded(*x, frames.size()), kbps, x->psnrY,
                    MsPerCoded(ours, frames.size()) / MsPerCoded(*x, frames.size()),
                    Kbps(ours.bytes, frames.size(), o.fps) / kbps, ours.psnrY - x->psnrY);
    }
    return r.reconMatches ? 0 : 1;
}
