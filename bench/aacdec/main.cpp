// aacdec IN.aac [--out OUT.wav] [--compare]
//
// Decodes IN (an ADTS or ADIF stream, or an .m4a/.mp4/.flv whose AAC track is read through
// libavformat) with this decoder; --out writes 16-bit PCM WAV at the decoded rate and channels.
// --compare also decodes it with libavcodec's "aac_fixed" and "aac" and with faad2, and prints
// each one's real-time factor, this decoder's speed ratio to each, and its SNR and largest
// difference against "aac".
//
// What each side does in its timed runs. Ours and faad2 end with 16-bit interleaved samples, five
// channels and LFE down-mixed to stereo (faad2 down-mixes itself). libavcodec's decoders are timed
// decoding alone: their planes (float for "aac", 32-bit fixed for "aac_fixed") are converted to
// 16-bit and down-mixed by the same matrix only in the untimed run, so their figures leave out a
// step the other two pay for. One more, untimed, run of every decoder keeps the samples for the
// WAV file and the comparison. The comparison lines the two outputs up by their delay (HE-AAC
// decoders hold back different amounts), so every stream gets an accuracy figure.
//
// SBR is not run alike on every stream. HE-AAC v1 with two channels: ours runs the low-power
// (real-valued QMF) path, every reference the high-quality complex one (libavcodec always;
// faad2 as Debian builds it, with parametric stereo, which leaves its low-power option out), so
// those rows compare unlike work. Mono HE-AAC v1 and HE-AAC v2 (a mono core with parametric
// stereo) run the complex path on every side.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <neaacdec.h>
}

#include "native/codecs/aacdec/aacdec.h"
#include "native/codecs/platform/mplatform.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;
// Each decoder is timed by the CPU time of the thread that runs it, so that other work on a
// busy machine does not count against whichever decoder it happens to interrupt.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Input {
    Bytes file;
    bool elementary = false;    // ADTS or ADIF bytes decoded as one stream
    std::vector<Bytes> packets; // from libavformat (absent for ADIF)
    Bytes extradata;            // AudioSpecificConfig of a container track
};

struct Decoded {
    bool keep = false;       // keep the samples (the untimed run) or only decode (timed runs)
    std::vector<Pcm> frames; // one entry per input frame or packet, possibly empty
    size_t samples = 0;      // total interleaved samples
    int rate = 0;
    int channels = 0;
    int sourceChannels = 0; // of the stream, before a down-mix
    double seconds = 0;     // fastest of the timed runs
    bool ok = false;
};

bool IsElementary(const Bytes& f)
{
    return f.size() >= 4 && ((f[0] == 0xFF && (f[1] & 0xF6) == 0xF0) || std::memcmp(f.data(), "ADIF", 4) == 0 ||
                             std::memcmp(f.data(), "ID3", 3) == 0);
}

bool Demux(const char* path, Input* in)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0) {
        return false;
    }
    int stream = avformat_find_stream_info(format, nullptr) >= 0
                     ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                     : -1;
    if (stream >= 0 && format->streams[stream]->codecpar->codec_id == AV_CODEC_ID_AAC) {
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        in->extradata.assign(par->extradata, par->extradata + par->extradata_size);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                in->packets.emplace_back(packet->data, packet->data + packet->size);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    } else {
        stream = -1;
    }
    avformat_close_input(&format);
    return stream >= 0;
}

// Runs `decode` without keeping samples until at least half a second of CPU time has gone by (three runs
// at least) and keeps the fastest run's time; then runs it once more, untimed, keeping them.
template <typename Fn>
void Time(Decoded* d, Fn decode)
{
    double total = 0;
    d->keep = false;
    for (int run = 0; run < 3 || total < 0.5; ++run) {
        d->frames.clear();
        d->samples = 0;
        double start = ThreadSeconds();
        d->ok = decode(d);
        double s = ThreadSeconds() - start;
        total += s;
        d->seconds = run == 0 ? s : std::min(d->seconds, s);
        if (!d->ok) {
            return;
        }
        if (run >= 200) {
            break;
        }
    }
    d->keep = true;
    d->frames.clear();
    d->samples = 0;
    d->ok = decode(d);
}

bool DecodeOurs(const Input& in, Decoded* d)
{
    AACDecStreamInfo info{};
    if (in.elementary) {
        MStream* s = MStreamOpenMem(in.file.data(), int32_t(in.file.size()));
        int code = AACDecGetStreamInfo(1, s, &info, 1, 1);
        MStreamClose(s);
        if (code != 0) {
            return false;
        }
    } else {
        AACDecConfigSource source{in.extradata.data(), int32_t(in.extradata.size()), 0,
                                  in.packets.empty() ? nullptr : in.packets[0].data(),
                                  in.packets.empty() ? 0 : int32_t(in.packets[0].size())};
        if (in.extradata.empty() || AACDecGetStreamInfo(0, &source, &info, 0, 1) != 0) {
            return false;
        }
    }
    AACDecHandle h = AACDecOpen(&info, nullptr);
    MMemFree(nullptr, info.configDescriptor);
    MMemFree(nullptr, info.programConfig);
    if (h == nullptr) {
        return false;
    }
    // Room for exactly one frame, so that every call delivers at most one.
    int channels = info.channels == 1 ? 1 : 2;
    std::vector<uint8_t> out(size_t(1024 * channels * 2));
    int32_t frames = 0;
    auto run = [&](const uint8_t* data, size_t size) {
        size_t pos = 0;
        for (;;) {
            AACDecInput i{data + pos, int32_t(size - pos), 0};
            AACDecOutput o{out.data(), int32_t(out.size()), 0};
            int code = AACDecDecode(h, &i, &o, &frames);
            const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
            if (d->keep && (o.written > 0 || code != AACDEC_OK)) {
                d->frames.emplace_back(s, s + o.written / 2);
                d->samples += size_t(o.written / 2);
            }
            pos += size_t(i.consumed);
            bool progress = i.consumed > 0 || o.written > 0;
            if (code != AACDEC_OUTPUT_PENDING && (pos >= size || !progress)) {
                break;
            }
        }
    };
    if (in.elementary) {
        run(in.file.data() + info.headerOffset, in.file.size() - size_t(info.headerOffset));
    } else {
        for (const Bytes& p : in.packets) {
            run(p.data(), p.size());
        }
    }
    AACDecClose(h);
    d->rate = int(info.sampleRate);
    d->channels = channels;
    d->sourceChannels = int(info.channels);
    return true;
}

int16_t FromFloat(float v)
{
    float s = std::nearbyint(v * 32768.0f);
    return int16_t(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

// The 5.1 down-mix this decoder delivers, from six channels in libavcodec's order
// (FL FR FC LFE BL BR).
Pcm Downmix51(const Pcm& f)
{
    auto q31 = [](int64_t x, int64_t k) { return (x * k + (int64_t(1) << 30)) >> 31; };
    auto sat = [](int64_t v) { return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); };
    const int64_t k1 = 0x5A82799A;
    const int64_t k2 = 0x3504F334;
    Pcm s;
    for (size_t i = 0; i + 5 < f.size(); i += 6) {
        int64_t centre = q31(f[i + 2], k1);
        s.push_back(sat(q31(f[i] + centre + q31(f[i + 4], k1), k2)));
        s.push_back(sat(q31(f[i + 1] + centre + q31(f[i + 5], k1), k2)));
    }
    return s;
}

bool DecodeLibav(const char* name, const Input& in, Decoded* d)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!in.extradata.empty()) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(in.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, in.extradata.data(), in.extradata.size());
        ctx->extradata_size = int(in.extradata.size());
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const Bytes& p : in.packets) {
        av_new_packet(packet, int(p.size()));
        std::memcpy(packet->data, p.data(), p.size());
        Pcm pcm;
        if (avcodec_send_packet(ctx, packet) >= 0) {
            while (avcodec_receive_frame(ctx, frame) >= 0) {
                int channels = frame->ch_layout.nb_channels;
                d->rate = frame->sample_rate;
                d->channels = channels == 6 ? 2 : channels;
                d->sourceChannels = channels;
                if (!d->keep) {
                    continue; // timed runs: the decoder's own planes, not converted
                }
                Pcm one;
                one.reserve(size_t(frame->nb_samples * channels));
                for (int i = 0; i < frame->nb_samples; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        if (frame->format == AV_SAMPLE_FMT_FLTP) {
                            one.push_back(FromFloat(reinterpret_cast<const float*>(frame->extended_data[c])[i]));
                        } else {
                            int64_t v =
                                (int64_t(reinterpret_cast<const int32_t*>(frame->extended_data[c])[i]) + 32768) >> 16;
                            one.push_back(int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)));
                        }
                    }
                }
                if (channels == 6) {
                    one = Downmix51(one);
                }
                pcm.insert(pcm.end(), one.begin(), one.end());
            }
        }
        av_packet_unref(packet);
        if (d->keep) {
            d->samples += pcm.size();
            d->frames.push_back(std::move(pcm));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return true;
}

bool DecodeFaad(const Input& in, Decoded* d)
{
    NeAACDecHandle decoder = NeAACDecOpen();
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
    config->outputFormat = FAAD_FMT_16BIT;
    config->dontUpSampleImplicitSBR = 1;
    config->downMatrix = 1; // 5.1 to stereo, as ours delivers it
    NeAACDecSetConfiguration(decoder, config);
    unsigned long rate = 0;
    unsigned char channels = 0;
    auto emit = [&](void* samples, const NeAACDecFrameInfo& fi) {
        Pcm pcm;
        if (samples != nullptr && fi.error == 0) {
            d->channels = fi.channels;
            d->rate = int(fi.samplerate);
            if (!d->keep) {
                return;
            }
            const int16_t* s = static_cast<const int16_t*>(samples);
            pcm.assign(s, s + fi.samples);
        } else if (!d->keep) {
            return;
        }
        d->samples += pcm.size();
        d->frames.push_back(std::move(pcm));
    };
    bool ok = true;
    if (in.elementary) {
        Bytes file = in.file;
        long skip = NeAACDecInit(decoder, file.data(), file.size(), &rate, &channels);
        ok = skip >= 0;
        for (size_t p = size_t(skip < 0 ? 0 : skip); ok && p < file.size();) {
            NeAACDecFrameInfo fi;
            void* s = NeAACDecDecode(decoder, &fi, file.data() + p, file.size() - p);
            if (fi.bytesconsumed == 0) {
                break;
            }
            emit(s, fi);
            p += fi.bytesconsumed;
        }
    } else {
        Bytes asc = in.extradata;
        ok = NeAACDecInit2(decoder, asc.data(), asc.size(), &rate, &channels) >= 0;
        for (size_t i = 0; ok && i < in.packets.size(); ++i) {
            NeAACDecFrameInfo fi;
            // faad2 only reads the packet; its interface is not const-correct.
            Bytes& p = const_cast<Bytes&>(in.packets[i]);
            emit(NeAACDecDecode(decoder, &fi, p.data(), p.size()), fi);
        }
    }
    NeAACDecClose(decoder);
    return ok;
}

Pcm LeftOnly(const Pcm& f)
{ // faad2 gives mono as two equal channels
    Pcm s;
    for (size_t i = 0; i < f.size(); i += 2) {
        s.push_back(f[i]);
    }
    return s;
}

void WriteWav(const char* path, const Decoded& d)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t bytes = uint32_t(d.samples * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(d.channels));
    u32(uint32_t(d.rate));
    u32(uint32_t(d.rate * d.channels * 2));
    u16(uint16_t(d.channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (const Pcm& f : d.frames) {
        out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size() * 2));
    }
}

double Seconds(const Decoded& d)
{
    return d.rate > 0 && d.channels > 0 ? double(d.samples) / d.channels / d.rate : 0;
}

// The delay that lines `o` up best with `r` (o[i] with r[i + lag]), searched over a stretch from
// the middle of the stream.
long BestLag(const Pcm& o, const Pcm& r, int ch)
{
    const long frames = long(std::min(o.size(), r.size()) / size_t(ch));
    const long window = std::min<long>(8192, frames / 2);
    const long from = frames / 2 - window / 2;
    const long maxLag = std::min<long>(4096, frames / 4);
    long lag = 0;
    double best = INFINITY;
    for (long l = -maxLag; l <= maxLag; ++l) {
        double sum = 0;
        for (long i = from; i < from + window && sum < best; ++i) {
            const long j = i + l;
            if (j < 0 || j >= long(r.size() / size_t(ch))) {
                sum = INFINITY;
                break;
            }
            for (int c = 0; c < ch; ++c) {
                const double d = double(o[size_t(i * ch + c)]) - r[size_t(j * ch + c)];
                sum += d * d;
            }
        }
        if (sum < best) {
            best = sum;
            lag = l;
        }
    }
    return lag;
}

// Against the floating-point decoder (faad2 for a stream libavformat cannot read), over the
// whole output once the two are lined up.
void PrintAccuracy(const Decoded& ours, const Decoded& ref, const char* refName)
{
    Pcm o, r;
    for (const Pcm& f : ours.frames) {
        o.insert(o.end(), f.begin(), f.end());
    }
    for (const Pcm& f : ref.frames) {
        const Pcm part = ref.channels == 2 && ours.channels == 1 ? LeftOnly(f) : f;
        r.insert(r.end(), part.begin(), part.end());
    }
    const int ch = ours.channels;
    if (ref.rate != ours.rate || (ref.channels != ch && !(ref.channels == 2 && ch == 1)) || o.empty() || r.empty()) {
        std::printf("ours vs %s: outputs differ in form (%d Hz %d ch against %d Hz %d ch); no accuracy figure\n",
                    refName, ours.rate, ours.channels, ref.rate, ref.channels);
        return;
    }
    const long lag = BestLag(o, r, ch);
    double signal = 0;
    double error = 0;
    double sumDiff = 0;
    size_t lower = 0;
    size_t higher = 0;
    int maxDiff = 0;
    size_t compared = 0;
    const long oFrames = long(o.size() / size_t(ch)), rFrames = long(r.size() / size_t(ch));
    for (long i = std::max(0L, -lag); i < oFrames && i + lag < rFrames; ++i) {
        for (int c = 0; c < ch; ++c) {
            const int a = o[size_t(i * ch + c)], b = r[size_t((i + lag) * ch + c)];
            const int signedDiff = a - b;
            const int diff = std::abs(signedDiff);
            sumDiff += signedDiff;
            lower += signedDiff < 0;
            higher += signedDiff > 0;
            maxDiff = std::max(maxDiff, diff);
            signal += double(b) * b;
            error += double(diff) * diff;
            ++compared;
        }
    }
    if (compared == 0) {
        std::printf("ours vs %s: no samples overlap\n", refName);
        return;
    }
    std::printf("ours vs %s%s, lined up at a delay of %+ld samples: SNR %.1f dB, max difference %d LSB over %zu "
                "samples\n",
                refName, ours.sourceChannels == 6 ? " (both down-mixed)" : "", lag,
                error > 0 ? 10 * std::log10(signal / error) : INFINITY, maxDiff, compared);
    // The lean of the differences: their mean and the share of unequal samples that are lower.
    std::printf("ours vs %s: mean difference %+.3f LSB, rms %.3f LSB, %.1f %% of unequal samples lower\n", refName,
                sumDiff / double(compared), std::sqrt(error / double(compared)),
                lower + higher ? 100.0 * double(lower) / double(lower + higher) : 0.0);
}

void PrintTimes(const Decoded& ours, const Decoded& fixed, const Decoded& flt, const Decoded& faad)
{
    const double duration = Seconds(ours);
    std::printf("%-10s %10s %12s %14s  %s\n", "decoder", "time", "real-time", "ours faster by", "output");
    // `untimed`: the side's conversion to 16-bit stereo is left out of its time (libavcodec's).
    auto row = [&ours, duration](const char* name, const Decoded& d, bool untimed) {
        if (!d.ok || d.seconds <= 0) {
            std::printf("%-10s %10s\n", name, "n/a");
            return;
        }
        double rtf = Seconds(d) / d.seconds;
        // The rate tells whether SBR ran: a decoder that left it out would deliver half of it.
        std::printf("%-10s %8.2f ms %10.1fx %13.2fx  %d ch, %d Hz%s%s\n", name, d.seconds * 1000, rtf,
                    (duration / ours.seconds) / rtf, d.channels, d.rate,
                    d.sourceChannels == 6 ? " (5.1 down-mixed to stereo)" : "",
                    untimed ? "; decoding only: its conversion to 16-bit and down-mix are not in its time" : "");
    };
    row("ours", ours, false);
    row("aac_fixed", fixed, true);
    row("aac", flt, true);
    row("faad2", faad, false);
}

} // namespace

int main(int argc, char** argv)
{
    const char* inPath = nullptr;
    const char* outPath = nullptr;
    bool compare = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            outPath = argv[++i];
        } else if (a == "--compare") {
            compare = true;
        } else if (inPath == nullptr && a[0] != '-') {
            inPath = argv[i];
        } else {
            inPath = nullptr;
            break;
        }
    }
    if (inPath == nullptr) {
        std::fprintf(stderr, "usage: aacdec IN.aac [--out OUT.wav] [--compare]\n");
        return 2;
    }
    Input in;
    std::ifstream file(inPath, std::ios::binary);
    in.file.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    in.elementary = IsElementary(in.file);
    bool demuxed = Demux(inPath, &in);
    if (!in.elementary && !demuxed) {
        std::fprintf(stderr, "aacdec: no AAC track in %s\n", inPath);
        return 1;
    }

    Decoded ours;
    Time(&ours, [&](Decoded* d) { return DecodeOurs(in, d); });
    if (!ours.ok) {
        std::fprintf(stderr, "aacdec: cannot decode %s\n", inPath);
        return 1;
    }
    double duration = Seconds(ours);
    std::printf("%s: %d Hz, %d ch, %.3f s of audio (%s)\n", inPath, ours.rate, ours.channels, duration,
                in.elementary ? "elementary stream" : "container track");
    if (outPath != nullptr) {
        WriteWav(outPath, ours);
    }
    if (!compare) {
        std::printf("ours       %8.2f ms  real-time factor %7.1fx\n", ours.seconds * 1000, duration / ours.seconds);
        return 0;
    }

    Decoded fixed, flt, faad;
    const bool havePackets = !in.packets.empty();
    if (havePackets) {
        Time(&fixed, [&](Decoded* d) { return DecodeLibav("aac_fixed", in, d); });
        Time(&flt, [&](Decoded* d) { return DecodeLibav("aac", in, d); });
    }
    Time(&faad, [&](Decoded* d) { return DecodeFaad(in, d); });

    PrintTimes(ours, fixed, flt, faad);

    if (havePackets)
        PrintAccuracy(ours, flt, "aac");
    else
        PrintAccuracy(ours, faad, "faad2");
    return 0;
}
