// amrconv [--seconds N]
//
// Times the voice file conversions on N seconds (60) of speech-like sound at 8 kHz, in one run:
//  - encoding: convertWavToAmr (file to file) beside bare opencore-amrnb calls on the samples in
//    memory, the floor our conversion cannot go below (libavcodec here has no opencore wrapper);
//  - decoding: convertAmrToWav (file to file) beside libavcodec's own "amrnb" decoder on the same
//    frames (its float samples turned to 16-bit inside the timed run) and bare opencore calls.
// Each figure is the CPU time of the thread that ran it, the best of five runs.
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "bench/support/thread_timing.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Voiced stretches (a pitch with its harmonics under a syllable envelope) and pauses with a
// little noise, so the encoder meets what a voice message holds.
std::vector<int16_t> speechLike(int seconds)
{
    std::vector<int16_t> samples(std::size_t(seconds) * 8000);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 60);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 8000;
        const double pitch = 120 + 40 * std::sin(2 * std::numbers::pi * 0.3 * t);
        const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 2.5 * t));
        double voice = 0;
        for (int h = 1; h <= 8; ++h)
            voice += std::sin(2 * std::numbers::pi * pitch * h * t) / h;
        const double value = 3000 * syllable * voice + noise(random);
        samples[i] = int16_t(std::clamp(value, -32768.0, 32767.0));
    }
    return samples;
}

void writeWav(const std::string& path, const std::vector<int16_t>& samples)
{
    auto le = [](std::ofstream& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char(v >> (8 * i)));
    };
    std::ofstream out(path, std::ios::binary);
    const uint32_t data = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, 1, 2);
    le(out, 8000, 4);
    le(out, 16000, 4);
    le(out, 2, 2);
    le(out, 16, 2);
    out.write("data", 4);
    le(out, data, 4);
    for (const int16_t s : samples)
        le(out, uint16_t(s), 2);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The frames of an AMR file as libavformat's demuxer hands them over.
std::vector<std::vector<uint8_t>> demux(const std::string& path)
{
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

// The bare encoder calls: the file's magic, then each frame at 12.2 kbit/s.
void encodeBare(const std::vector<int16_t>& speech, std::size_t frames, std::vector<uint8_t>& bare)
{
    bare.assign(amrfile::kMagic, amrfile::kMagic + amrfile::kMagicSize);
    void* encoder = Encoder_Interface_init(0);
    unsigned char out[64];
    for (std::size_t f = 0; f < frames; ++f) {
        const int n = Encoder_Interface_Encode(encoder, MR122, speech.data() + f * 160, out, 0);
        bare.insert(bare.end(), out, out + n);
    }
    Encoder_Interface_exit(encoder);
}

// libavcodec's amrnb on the file's frames, its float samples converted as a player would; the
// number of samples.
std::size_t decodeWithLibav(const std::vector<std::vector<uint8_t>>& packets, std::size_t expected)
{
    const AVCodec* codec = avcodec_find_decoder_by_name("amrnb");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 8000;
    av_channel_layout_default(&context->ch_layout, 1);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> pcm;
    pcm.reserve(expected);
    for (const auto& bytes : packets) {
        av_new_packet(packet, int(bytes.size()));
        std::memcpy(packet->data, bytes.data(), bytes.size());
        if (avcodec_send_packet(context, packet) == 0) {
            while (avcodec_receive_frame(context, frame) == 0) {
                const float* in = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    pcm.push_back(int16_t(std::lrint(std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f))));
            }
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pcm.size();
}

void decodeBare(const std::vector<uint8_t>& file, std::size_t frames)
{
    void* decoder = Decoder_Interface_init();
    std::vector<int16_t> pcm(frames * 160);
    for (std::size_t f = 0; f < frames; ++f)
        Decoder_Interface_Decode(decoder, file.data() + amrfile::kMagicSize + f * 32, pcm.data() + f * 160, 0);
    Decoder_Interface_exit(decoder);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
    }
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<int16_t> speech = speechLike(seconds);
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string wav = dir + "/amrconv-in.wav", amr = dir + "/amrconv.amr", back = dir + "/amrconv-out.wav";
    writeWav(wav, speech);
    const std::size_t frames = speech.size() / 160;

    int ourFrames = 0;
    const double ourEncode = bestOfFive([&] { ourFrames = convertWavToAmr(wav.c_str(), amr.c_str(), 1, 16); });
    std::vector<uint8_t> bare;
    const double bareEncode = bestOfFive([&] { encodeBare(speech, frames, bare); });
    // Not compared byte for byte: opencore's encoder carries state over from one encoder to the
    // next within a process, so two fresh encoders of the same samples differ slightly.
    const bool sameSize = readFile(amr).size() == bare.size();

    int decodedFrames = 0;
    const double ourDecode = bestOfFive([&] { decodedFrames = convertAmrToWav(amr.c_str(), back.c_str()); });
    const std::vector<std::vector<uint8_t>> packets = demux(amr);
    std::size_t avSamples = 0;
    const double avDecode = bestOfFive([&] { avSamples = decodeWithLibav(packets, speech.size()); });
    const std::vector<uint8_t> file = readFile(amr);
    const double bareDecode = bestOfFive([&] { decodeBare(file, frames); });

    std::printf("amrconv: %d s of speech-like sound, 8 kHz mono, 12.2 kbit/s (%zu frames), best of 5, thread CPU\n",
                seconds, frames);
    std::printf(
        "encode  ours (WAV file to AMR file)  %8.4f s  %7.0fx real time  (%d frames, %s size as the bare calls')\n",
        ourEncode, seconds / ourEncode, ourFrames, sameSize ? "the same" : "NOT the same");
    std::printf("        bare opencore-amrnb calls    %8.4f s  %7.0fx real time\n", bareEncode, seconds / bareEncode);
    std::printf("        ratio ours / bare            %8.2f\n", ourEncode / bareEncode);
    std::printf("decode  ours (AMR file to WAV file)  %8.4f s  %7.0fx real time  (%d frames)\n", ourDecode,
                seconds / ourDecode, decodedFrames);
    std::printf("        libavcodec amrnb             %8.4f s  %7.0fx real time  (%zu samples)\n", avDecode,
                seconds / avDecode, avSamples);
    std::printf("        bare opencore-amrnb calls    %8.4f s  %7.0fx real time\n", bareDecode, seconds / bareDecode);
    std::printf("        ratio ours / libavcodec      %8.2f\n", ourDecode / avDecode);
    std::printf("        ratio ours / bare            %8.2f\n", ourDecode / bareDecode);
    std::remove(wav.c_str());
    std::remove(amr.c_str());
    std::remove(back.c_str());
    return ourFrames == int(frames) && decodedFrames == int(frames) && sameSize ? 0 : 1;
}
