#include "platform/media/audio_file_decoder.h"

#include "platform/dispatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

} // namespace

DecodedSound decodeSoundFile(const QString& path, int maxSeconds)
{
    DecodedSound sound;
    AVFormatContext* rawFormat = nullptr;
    if (avformat_open_input(&rawFormat, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return sound;
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return sound;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return sound;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0 || decoder->sample_rate <= 0 ||
        decoder->ch_layout.nb_channels <= 0)
        return sound;

    sound.sampleRate = decoder->sample_rate;
    sound.channels = decoder->ch_layout.nb_channels >= 2 ? 2 : 1;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, sound.channels);
    SwrContext* rawResampler = nullptr;
    if (swr_alloc_set_opts2(&rawResampler, &outLayout, AV_SAMPLE_FMT_S16, sound.sampleRate, &decoder->ch_layout,
                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(rawResampler) < 0) {
        swr_free(&rawResampler);
        return sound;
    }
    std::unique_ptr<SwrContext, ResamplerCloser> resampler(rawResampler);
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    const std::size_t maxValues = std::size_t(maxSeconds) * sound.sampleRate * sound.channels;

    bool broken = false;
    auto drain = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0) {
                broken = true;
                return;
            }
            const std::size_t at = sound.pcm.size();
            const int room = swr_get_out_samples(resampler.get(), frame->nb_samples);
            sound.pcm.resize(at + std::size_t(std::max(room, 0)) * sound.channels);
            uint8_t* out = reinterpret_cast<uint8_t*>(sound.pcm.data() + at);
            const int n = swr_convert(resampler.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
            sound.pcm.resize(at + std::size_t(std::max(n, 0)) * sound.channels);
            av_frame_unref(frame.get());
        }
    };
    while (!broken && sound.pcm.size() < maxValues && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) < 0)
            broken = true;
        av_packet_unref(packet.get());
        if (!broken)
            drain();
    }
    if (!broken) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    if (sound.pcm.size() > maxValues)
        sound.pcm.resize(maxValues);
    sound.ok = !sound.pcm.empty();
    if (broken && sound.ok)
        sound.decodeErrorAtMs = qint64(sound.pcm.size() / sound.channels) * 1000 / sound.sampleRate;
    return sound;
}

namespace {

struct AheadSound {
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    std::shared_ptr<const DecodedSound> sound;
};

// Five minutes of 8 kHz mono: longer than any voice message, far less than a talk post's sound.
constexpr std::size_t kMaxAheadSamples = 8000 * 300;
constexpr std::size_t kMaxAheadSounds = 4;

// Guards the sounds decoded ahead, the decodings running and the hook.
std::mutex gAheadMutex;

std::deque<AheadSound>& aheadSounds()
{
    static std::deque<AheadSound> sounds;
    return sounds;
}

// The decodings on the global queue, by path, with whoever waits for each.
std::map<QString, std::vector<DecodedSoundHandler>>& runningDecodings()
{
    static std::map<QString, std::vector<DecodedSoundHandler>> running;
    return running;
}

std::function<void(const QString&)>& decodingHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

bool fileStamp(const QString& path, qint64* size, qint64* modified)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    *size = info.size();
    *modified = info.lastModified().toMSecsSinceEpoch();
    return true;
}

// The sound kept for `path` while the file is unchanged, or null. Under gAheadMutex.
std::shared_ptr<const DecodedSound> keptSound(const QString& path, qint64 size, qint64 modified)
{
    for (const AheadSound& s : aheadSounds())
        if (s.path == path)
            return s.size == size && s.modified == modified ? s.sound : nullptr;
    return nullptr;
}

// Global queue, for a path entered in runningDecodings(): decodes it, keeps a short sound and
// hands the sound to those waiting.
void runDecoding(const QString& path)
{
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(gAheadMutex);
        hook = decodingHook();
    }
    if (hook)
        hook(path);
    AheadSound entry;
    entry.path = path;
    const bool stamped = fileStamp(path, &entry.size, &entry.modified);
    auto sound = std::make_shared<DecodedSound>(stamped ? decodeSoundFile(path) : DecodedSound());
    entry.sound = sound;
    std::vector<DecodedSoundHandler> waiting;
    {
        std::lock_guard lock(gAheadMutex);
        if (stamped && sound->ok && sound->pcm.size() <= kMaxAheadSamples) {
            std::deque<AheadSound>& sounds = aheadSounds();
            std::erase_if(sounds, [&path](const AheadSound& s) { return s.path == path; });
            sounds.push_front(std::move(entry));
            while (sounds.size() > kMaxAheadSounds)
                sounds.pop_back();
        }
        auto running = runningDecodings().find(path);
        if (running != runningDecodings().end()) {
            waiting = std::move(running->second);
            runningDecodings().erase(running);
        }
    }
    for (const DecodedSoundHandler& handler : waiting)
        handler(sound);
}

} // namespace

void decodeSoundFileAhead(const QString& path)
{
    {
        std::lock_guard lock(gAheadMutex);
        // Already on its way: whoever wants it joins that decoding.
        if (!runningDecodings().try_emplace(path).second)
            return;
    }
    runDecoding(path);
}

DecodedSound soundDecodedAhead(const QString& path)
{
    qint64 size = 0, modified = 0;
    if (!fileStamp(path, &size, &modified))
        return {};
    std::lock_guard lock(gAheadMutex);
    const std::shared_ptr<const DecodedSound> sound = keptSound(path, size, modified);
    return sound ? *sound : DecodedSound();
}

void decodeSoundFileLater(const QString& path, QObject* context, DecodedSoundHandler done)
{
    const QPointer<QObject> guard(context);
    DecodedSoundHandler handOver = [guard, done = std::move(done)](std::shared_ptr<const DecodedSound> sound) {
        Dispatch::main([guard, done, sound = std::move(sound)] {
            if (guard)
                done(sound);
        });
    };
    qint64 size = 0, modified = 0;
    const bool stamped = fileStamp(path, &size, &modified);
    bool start = false;
    {
        std::lock_guard lock(gAheadMutex);
        if (std::shared_ptr<const DecodedSound> kept = stamped ? keptSound(path, size, modified) : nullptr) {
            handOver(std::move(kept));
            return;
        }
        auto [running, added] = runningDecodings().try_emplace(path);
        running->second.push_back(std::move(handOver));
        start = added;
    }
    if (start)
        Dispatch::global([path] { runDecoding(path); });
}

void setSoundDecodingHookForTesting(std::function<void(const QString& path)> hook)
{
    std::lock_guard lock(gAheadMutex);
    decodingHook() = std::move(hook);
}
