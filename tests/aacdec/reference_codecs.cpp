/*
 * Supplies the AAC tests with input and a yardstick: it makes a synthetic signal, encodes it with
 * one of two encoders or demuxes packets from a file, and decodes packets with libavcodec or
 * faad2. Every decoder path ends in interleaved 16-bit PCM with one entry per packet, so results
 * can be matched packet by packet or joined with Concat and scored by Compare. Setup failures show
 * up as an empty result or false, never as an exception thrown here. Calls share no state beyond
 * libav's log level; each opens and frees its own codec objects.
 */
#include "tests/aacdec/reference_codecs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <neaacdec.h>
#include <vo-aacenc/cmnMemory.h>
#include <vo-aacenc/voAAC.h>
}

namespace aactest {

namespace {

// The position is the sampling index that goes into an ADTS header, so the order must not change:
// 44100 sits at 4.
const int kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// Full scale is 1.0. Clamping matters at the top, where 1.0 becomes 32768 and is held at 32767
// instead of wrapping to -32768.
int16_t ToInt16(float v)
{
    float s = std::nearbyint(v * 32768.0f);
    return int16_t(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

int16_t ToInt16(int32_t q)
{ // aac_fixed: full scale is 2^31
    // Adding half a step before the shift rounds to nearest. The sum is 64-bit because a sample
    // near the positive limit would overflow 32 bits; 0x7FFFFFFF gives 32768, which the next line
    // clamps to 32767.
    int64_t v = (int64_t(q) + 32768) >> 16;
    return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Turns one buffer per channel into interleaved samples. A frame in any other sample format adds
// nothing, since the first sample already returns.
void AppendFrame(const AVFrame* frame, Pcm* out)
{
    int channels = frame->ch_layout.nb_channels;
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            switch (frame->format) {
            case AV_SAMPLE_FMT_FLTP:
                out->push_back(ToInt16(reinterpret_cast<const float*>(frame->extended_data[c])[i]));
                break;
            case AV_SAMPLE_FMT_S32P:
                out->push_back(ToInt16(reinterpret_cast<const int32_t*>(frame->extended_data[c])[i]));
                break;
            case AV_SAMPLE_FMT_S16P:
                out->push_back(reinterpret_cast<const int16_t*>(frame->extended_data[c])[i]);
                break;
            default: return;
            }
        }
    }
}

// The reference libraries chat on stderr; tests read their results, not their logs.
void Quiet()
{
    // The level is global to the process, so this also silences libav for code outside these
    // helpers.
    av_log_set_level(AV_LOG_QUIET);
}

} // namespace

int SamplingIndex(int rate)
{
    for (int i = 0; i < 12; ++i) {
        if (kRates[i] == rate) {
            return i;
        }
    }
    return -1;
}

// The rate must be in kRates, because the index is used unchecked, and the length field has 13
// bits, so header plus data must stay within 8191 bytes. For 200 raw bytes of 44100 Hz stereo,
// length is 207 and index 4, giving FF F1 50 80 19 FF FC.
Bytes AddAdtsHeader(const Bytes& raw, int sampleRate, int channels)
{
    size_t length = raw.size() + 7;
    int index = SamplingIndex(sampleRate);
    Bytes frame = {0xFF,
                   0xF1,
                   uint8_t((1 << 6) | (index << 2) | (channels >> 2)),
                   uint8_t(((channels & 3) << 6) | (length >> 11)),
                   uint8_t((length >> 3) & 0xFF),
                   uint8_t(((length & 7) << 5) | 0x1F),
                   0xFC};
    frame.insert(frame.end(), raw.begin(), raw.end());
    return frame;
}

template <typename T>
std::vector<T> Concat(const std::vector<std::vector<T>>& parts)
{
    std::vector<T> all;
    for (const std::vector<T>& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}
// The template body is visible only here, so other sources can link just the element types
// instantiated below; a new type needs its own line.
template Bytes Concat(const std::vector<Bytes>& parts);
template Pcm Concat(const std::vector<Pcm>& parts);

// The same arguments give the same samples, as the noise comes from a generator started at the
// seed. It steps once per channel, so channels get different noise as well as different tones.
Pcm MakeSignal(int sampleRate, int channels, double seconds, uint32_t seed)
{
    size_t frames = size_t(seconds * sampleRate);
    Pcm pcm(frames * channels);
    uint32_t state = seed;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / sampleRate;
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            // Takes the upper 16 bits as a signed number, giving noise from -1 up to just below 1.
            double noise = (int32_t(state) >> 16) / 32768.0;
            double v = 0.25 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) +
                       0.12 * std::sin(2 * M_PI * (sampleRate / 9.0 + 37.0 * c) * t) + 0.03 * noise;
            double phase = std::fmod(t, 0.37);
            // A 2500 Hz burst starts every 0.37 s and fades linearly to zero within 4 ms, about
            // 176 samples at 44100 Hz.
            if (phase < 0.004) { // clicks
                v += 0.5 * std::sin(2 * M_PI * 2500.0 * t) * (1.0 - phase / 0.004);
            }
            // The peaks add up to at most 0.25 + 0.12 + 0.03 + 0.5 = 0.9, and 0.8 of that is 0.72,
            // so the conversion cannot overflow. Raising an amplitude must keep this margin.
            pcm[i * channels + c] = int16_t(std::lrint(v * 32767.0 * 0.8));
        }
    }
    return pcm;
}

// Only the common prefix is compared and a longer tail is ignored. Two empty inputs also give
// infinite SNR, so check the compared count before relying on the score.
Agreement Compare(const Pcm& ours, const Pcm& reference)
{
    Agreement a;
    size_t n = ours.size() < reference.size() ? ours.size() : reference.size();
    double signal = 0;
    double error = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = std::abs(int(ours[i]) - int(reference[i]));
        a.maxDiff = d > a.maxDiff ? d : a.maxDiff;
        signal += double(reference[i]) * reference[i];
        error += double(d) * d;
    }
    a.compared = n;
    a.snrDb = error == 0 ? INFINITY : 10.0 * std::log10(signal / error);
    return a;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& name)
{
    const char* dir = std::getenv("LUVO_FIXTURES_DIR");
    return std::string(dir != nullptr ? dir : "/work/shared/fixtures") + "/media/" + name;
}

// Packets are appended to whatever out already holds, and out stays untouched when no audio stream
// is found.
bool Demux(const std::string& path, Demuxed* out)
{
    Quiet();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    int stream = ok ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    if (stream >= 0) {
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        out->sampleRate = par->sample_rate;
        out->channels = par->ch_layout.nb_channels;
        out->extradata.assign(par->extradata, par->extradata + par->extradata_size);
        AVPacket* packet = av_packet_alloc();
        // End of file and a read error both end the loop, so a damaged file still returns true
        // with the packets read so far.
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                out->packets.emplace_back(packet->data, packet->data + packet->size);
            }
            // Each read hands over a reference, including for packets of other streams, so it is
            // released on every pass.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return stream >= 0;
}

std::vector<Pcm> DecodeWithLibav(const char* name, const std::vector<Bytes>& packets, const Bytes& extradata,
                                 int* channels)
{
    Quiet();
    std::vector<Pcm> result;
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!extradata.empty()) {
        // libavcodec may read past the end of extradata, hence the zeroed padding. It must come
        // from libav's allocator because avcodec_free_context frees it.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, extradata.data(), extradata.size());
        ctx->extradata_size = int(extradata.size());
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return result;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const Bytes& p : packets) {
        Pcm pcm;
        av_new_packet(packet, int(p.size()));
        std::memcpy(packet->data, p.data(), p.size());
        if (avcodec_send_packet(ctx, packet) >= 0) {
            // One packet may yield no frame or several; all go into this packet's entry. No final
            // flush is sent, so output the decoder still holds back is not returned.
            while (avcodec_receive_frame(ctx, frame) >= 0) {
                *channels = frame->ch_layout.nb_channels;
                AppendFrame(frame, &pcm);
            }
        }
        av_packet_unref(packet);
        result.push_back(std::move(pcm));
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return result;
}

std::vector<Pcm> DecodeWithFaad(const std::vector<Bytes>& packets, const Bytes& extradata, int* channels,
                                bool upsampleSbr, int* rate)
{
    std::vector<Pcm> result;
    if (packets.empty()) {
        return result;
    }
    NeAACDecHandle decoder = NeAACDecOpen();
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
    config->outputFormat = FAAD_FMT_16BIT;
    // The library's flag has the opposite sense: 1 keeps the core rate.
    config->dontUpSampleImplicitSBR = upsampleSbr ? 0 : 1;
    NeAACDecSetConfiguration(decoder, config);
    unsigned long initRate = 0;
    unsigned char ch = 0;
    long init = extradata.empty()
                    ? NeAACDecInit(decoder, const_cast<uint8_t*>(packets[0].data()), packets[0].size(), &initRate, &ch)
                    : NeAACDecInit2(decoder, const_cast<uint8_t*>(extradata.data()), extradata.size(), &initRate, &ch);
    // Only a negative result is a failure. Without extradata the first packet merely sets up the
    // decoder here, and the loop below decodes it again from its first byte.
    if (init < 0) {
        NeAACDecClose(decoder);
        return result;
    }
    for (const Bytes& p : packets) {
        NeAACDecFrameInfo info;
        auto* samples = static_cast<int16_t*>(NeAACDecDecode(decoder, &info, const_cast<uint8_t*>(p.data()), p.size()));
        Pcm pcm;
        if (samples != nullptr && info.error == 0) {
            // The samples belong to the decoder, so they are copied before the next call.
            // info.samples counts all channels together.
            pcm.assign(samples, samples + info.samples);
            *channels = info.channels;
            if (rate != nullptr) {
                *rate = int(info.samplerate);
            }
        }
        result.push_back(std::move(pcm));
    }
    NeAACDecClose(decoder);
    return result;
}

std::vector<Bytes> EncodeWithLibav(const Pcm& pcm, const EncodeOptions& o, Bytes* asc)
{
    Quiet();
    std::vector<Bytes> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = o.sampleRate;
    av_channel_layout_default(&ctx->ch_layout, o.channels);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = o.bitrate;
    ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    // Private options have to be set before avcodec_open2, which configures the encoder from them.
    av_opt_set_int(ctx->priv_data, "aac_pns", o.pns, 0);
    av_opt_set_int(ctx->priv_data, "aac_is", o.intensity, 0);
    av_opt_set_int(ctx->priv_data, "aac_ms", o.midSide, 0);
    av_opt_set_int(ctx->priv_data, "aac_tns", o.tns, 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return packets;
    }
    // The encoder fills extradata while opening, so it can be read only from here on.
    if (asc != nullptr) {
        asc->assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    size_t total = pcm.size() / o.channels;
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx, packet) >= 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    // Steps in samples per channel, and the last frame may be short: 2500 samples with a frame
    // size of 1024 go in as 1024, 1024 and 452.
    for (size_t pos = 0; pos < total; pos += ctx->frame_size) {
        int n = int(std::min<size_t>(ctx->frame_size, total - pos));
        frame->nb_samples = n;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        frame->sample_rate = o.sampleRate;
        frame->pts = int64_t(pos);
        // Allocates from the sample count, format and layout set above, so those must come first.
        av_frame_get_buffer(frame, 0);
        for (int c = 0; c < o.channels; ++c) {
            float* dst = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < n; ++i) {
                dst[i] = pcm[(pos + i) * o.channels + c] / 32768.0f;
            }
        }
        avcodec_send_frame(ctx, frame);
        // Unref also resets the frame's fields, which is why they are set again on each pass.
        av_frame_unref(frame);
        drain();
    }
    // A null frame marks the end of input, making the encoder release the packets it still holds.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return packets;
}

std::vector<Bytes> EncodeWithVoAacenc(const Pcm& pcm, int sampleRate, int channels, int bitrate)
{
    std::vector<Bytes> packets;
    VO_AUDIO_CODECAPI api;
    VO_MEM_OPERATOR memory = {cmnMemAlloc, cmnMemFree, cmnMemSet, cmnMemCopy, cmnMemCheck, nullptr, nullptr};
    VO_CODEC_INIT_USERDATA user;
    user.memflag = VO_IMF_USERMEMOPERATOR;
    user.memData = &memory;
    VO_HANDLE handle = nullptr;
    voGetAACEncAPI(&api);
    if (api.Init(&handle, VO_AUDIO_CodingAAC, &user) != VO_ERR_NONE) {
        return packets;
    }
    AACENC_PARAM param = {};
    param.sampleRate = sampleRate;
    param.bitRate = bitrate;
    param.nChannels = short(channels);
    // Without ADTS headers the output is raw data blocks, as from EncodeWithLibav.
    param.adtsUsed = 0;
    if (api.SetParam(handle, VO_PID_AAC_ENCPARAM, &param) != VO_ERR_NONE) {
        api.Uninit(handle);
        return packets;
    }
    std::vector<uint8_t> out(8192);
    size_t frameBytes = size_t(1024 * channels * 2);
    Pcm padded = pcm;
    // Rounds up to whole blocks and adds silence, so the signal's tail is followed by more input;
    // nothing here flushes the encoder. Stereo with 5000 samples: 5000 / 2048 is 2, plus 2 makes 4
    // blocks, or 8192 samples.
    padded.resize((pcm.size() / (1024 * channels) + 2) * 1024 * channels, 0);
    for (size_t pos = 0; pos + 1024 * channels <= padded.size(); pos += 1024 * channels) {
        VO_CODECBUFFER input = {};
        input.Buffer = reinterpret_cast<VO_PBYTE>(padded.data() + pos);
        input.Length = VO_U32(frameBytes);
        api.SetInputData(handle, &input);
        VO_CODECBUFFER output = {};
        VO_AUDIO_OUTPUTINFO info = {};
        output.Buffer = out.data();
        // Length carries the buffer's capacity in and the packet's size out, so it is set afresh
        // for every block.
        output.Length = VO_U32(out.size());
        // A block that yields no output is skipped, so packets need not line up one to one with
        // input blocks.
        if (api.GetOutputData(handle, &output, &info) == VO_ERR_NONE && output.Length > 0) {
            packets.emplace_back(out.data(), out.data() + output.Length);
        }
    }
    api.Uninit(handle);
    return packets;
}

} // namespace aactest
