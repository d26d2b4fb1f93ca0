#include "platform/movie/movie_player.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/sound_output.h"
#include "platform/movie/frame_picture.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// How often the main thread looks for the next picture: the screen's refresh.
constexpr qint64 kTickMs = 1000 / 60;
// Network reads give up after this long without data.
constexpr char kReadTimeoutMicroseconds[] = "10000000";
// What a clip address may name: files and the web, never a pipe, a device or a subprocess.
constexpr char kAllowedProtocols[] = "file,http,https,tcp,tls";

// Every clip's sound goes out in one form, which every output takes.
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
// How far ahead of the pictures the sound is handed to the output.
constexpr qint64 kSoundLeadMs = 100;
// Sound decoded ahead of the output at most (with the pictures' queue, what a clip can hold).
constexpr qint64 kMaxQueuedSoundFrames = 2 * kSoundRate;
// Compressed pictures read past the decoded ones, so the sound further on can be reached.
constexpr qint64 kMaxWaitingPacketBytes = 16 << 20;
// A jump in the sound's stamps beyond this starts it anew at the stamp (else it runs on
// sample by sample, so the resampler's own delay makes no gaps).
constexpr qint64 kSoundJumpFrames = kSoundRate / 25;

qint64 soundFramesOfMs(qint64 ms)
{
    return ms * kSoundRate / 1000;
}

struct MoviePicture {
    QImage image;
    qint64 timeMs = 0; // from the first picture of the first pass
    int pass = 0;      // how many times the clip had started over before this picture
};

// Sound in the output's form, from one place on the clip's time line (in frames of kSoundRate,
// counted like the pictures' times, across passes).
struct MovieSound {
    qint64 at = 0;
    std::vector<int16_t> pcm; // interleaved, kSoundChannels
    qint64 frames() const { return qint64(pcm.size()) / kSoundChannels; }
    qint64 end() const { return at + frames(); }
};

struct MovieCodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using MovieCodec = std::unique_ptr<AVCodecContext, MovieCodecCloser>;

MovieCodec openMovieDecoder(AVStream* stream)
{
    return MovieCodec(FilmReader::openDecoder(stream, 1));
}

} // namespace

// The worker's side: reads and decodes the clip ahead of the main thread. Everything under
// `mutex` is shared with the main thread; the rest is the worker's own.
struct MoviePlayerController::Reader {
    std::mutex mutex;
    std::condition_variable room;      // the worker waits here while it may not go on
    std::deque<MoviePicture> pictures; // guarded by mutex
    std::deque<MovieSound> sound;      // guarded by mutex
    qint64 soundFrames = 0;            // guarded by mutex: frames in `sound`
    qint64 soundEndMs = 0;             // guarded by mutex: where the last sound queued ends
    bool finished = false;             // guarded by mutex: the clip ended (and does not start over)
    std::atomic<bool> stopping{false}; // set under mutex, so a waiting worker cannot miss it
    std::atomic<bool> failed{false};
    std::atomic<bool> repeats{false};
    std::atomic<bool> hasSound{false};
    std::atomic<qint64> durationMs{0}; // 0 until the clip's header has been read
    std::atomic<qint64> readMs{-1};    // how far into the clip's time line (across passes) the worker has read
    qint64 seekMs = 0;                 // set before the thread starts: what comes before it is dropped
    std::thread thread;

    ~Reader()
    {
        stop();
        if (thread.joinable())
            thread.join();
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        room.notify_all();
    }

    static int interrupted(void* opaque) { return static_cast<Reader*>(opaque)->stopping ? 1 : 0; }

    // False when the player stopped while the queue was full.
    bool pushPicture(MoviePicture picture)
    {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return stopping || int(pictures.size()) < kMaxQueuedPictures; });
        if (stopping)
            return false;
        pictures.push_back(std::move(picture));
        return true;
    }

    bool pushSound(MovieSound chunk)
    {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return stopping || soundFrames < kMaxQueuedSoundFrames; });
        if (stopping)
            return false;
        soundFrames += chunk.frames();
        soundEndMs = std::max(soundEndMs, chunk.end() * 1000 / kSoundRate);
        sound.push_back(std::move(chunk));
        return true;
    }

    void finish()
    {
        std::lock_guard lock(mutex);
        finished = true;
    }

    void run(const QByteArray& address)
    {
        if (!decode(address))
            failed = true;
        finish();
    }

    bool decode(const QByteArray& address);

    struct Session;
};

// One reading of the clip: its input, decoders and what the worker holds between packets.
struct MoviePlayerController::Reader::Session {
    Reader& reader;
    const QByteArray address;
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    MovieCodec pictureDecoder;
    MovieCodec soundDecoder;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    int resamplerRate = 0;
    int resamplerFormat = -1;
    AVChannelLayout resamplerLayout{};
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::deque<AVPacket*> waiting; // pictures read but not yet decoded
    qint64 waitingBytes = 0;
    bool eof = false;
    bool ok = true;

    qint64 start = 0; // the video's first stamp: time 0 of pictures and sound alike
    qint64 passOffsetMs = 0;
    qint64 lastTimeMs = -1;
    qint64 frameMs = 40;
    int pass = 0;
    int picturesThisPass = 0;
    qint64 soundNext = -1; // the frame the next decoded sound continues at; -1: take its stamp

    Session(Reader& r, QByteArray a) : reader(r), address(std::move(a)) {}
    ~Session()
    {
        dropWaiting();
        close();
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    void close()
    {
        if (format)
            avformat_close_input(&format);
        video = audio = nullptr;
    }

    void dropWaiting()
    {
        for (AVPacket* p : waiting)
            av_packet_free(&p);
        waiting.clear();
        waitingBytes = 0;
    }

    bool open()
    {
        format = avformat_alloc_context();
        if (!format)
            return false;
        format->interrupt_callback = {&Reader::interrupted, &reader};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
        av_dict_set(&options, "rw_timeout", kReadTimeoutMicroseconds, 0);
        // A clip of any length plays, and its sound only when it fits (see drainSound).
        const FilmReader::Check opened = FilmReader::open(&format, address.constData(), &options, false);
        av_dict_free(&options);
        if (opened != FilmReader::Check::Ok)
            return false; // the context is freed on failure
        const int index = FilmReader::pictureStream(format);
        if (index < 0)
            return false;
        video = format->streams[index];
        const int soundIndex = FilmReader::soundStream(format);
        audio = soundIndex >= 0 ? format->streams[soundIndex] : nullptr;
        return true;
    }

    bool seekable() const { return format->pb && (format->pb->seekable & AVIO_SEEKABLE_NORMAL); }

    // A clip the input cannot seek in (a server that does not serve ranges) starts over by
    // opening it again.
    bool rewind()
    {
        if (seekable())
            return av_seek_frame(format, video->index, start, AVSEEK_FLAG_BACKWARD) >= 0;
        dropWaiting();
        close();
        return open();
    }

    bool canProgress() const
    {
        const bool pictureRoom = int(reader.pictures.size()) < kMaxQueuedPictures;
        if (!waiting.empty() && pictureRoom)
            return true; // a picture to decode
        if (eof)
            return waiting.empty(); // the pass's end
        if (waitingBytes >= kMaxWaitingPacketBytes)
            return false;
        return (waiting.empty() && pictureRoom) || (audio && reader.soundFrames < kMaxQueuedSoundFrames);
    }

    bool run()
    {
        if (!packet || !frame || !open())
            return false;
        if (video->codecpar->width > kMaxPictureSide || video->codecpar->height > kMaxPictureSide)
            return false;
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            reader.durationMs = av_rescale(format->duration, 1000, AV_TIME_BASE);
        pictureDecoder = openMovieDecoder(video);
        if (!pictureDecoder)
            return false;
        if (audio)
            soundDecoder = openMovieDecoder(audio);
        if (!soundDecoder)
            audio = nullptr; // pictures alone
        reader.hasSound = audio != nullptr;
        start = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
        // An input that cannot seek is read from its start, what comes before the place dropped.
        if (reader.seekMs > 0 && seekable())
            av_seek_frame(format, video->index, start + av_rescale_q(reader.seekMs, {1, 1000}, video->time_base),
                          AVSEEK_FLAG_BACKWARD);

        while (ok && !reader.stopping) {
            {
                std::unique_lock lock(reader.mutex);
                reader.room.wait(lock, [this] { return reader.stopping || canProgress(); });
                if (reader.stopping)
                    break;
            }
            if (!waiting.empty() && [this] {
                    std::lock_guard lock(reader.mutex);
                    return int(reader.pictures.size()) < kMaxQueuedPictures;
                }()) {
                AVPacket* next = waiting.front();
                waiting.pop_front();
                waitingBytes -= next->size;
                const bool sent = avcodec_send_packet(pictureDecoder.get(), next) >= 0;
                av_packet_free(&next);
                if (sent && !drainPictures())
                    break;
            } else if (eof) {
                if (!endPass())
                    break;
            } else {
                readPacket();
            }
        }
        return ok;
    }

    void readPacket()
    {
        const int read = av_read_frame(format, packet);
        if (read < 0) {
            if (read != AVERROR_EOF && !(format->pb && format->pb->eof_reached))
                ok = false;
            eof = true;
            return;
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            const AVStream* stream = format->streams[packet->stream_index];
            const qint64 at = passOffsetMs + av_rescale_q(packet->pts, stream->time_base, {1, 1000}) -
                              av_rescale_q(start, video->time_base, {1, 1000});
            if (at > reader.readMs)
                reader.readMs = at;
        }
        if (packet->stream_index == video->index) {
            AVPacket* kept = av_packet_alloc();
            if (kept) {
                av_packet_move_ref(kept, packet);
                waitingBytes += kept->size;
                waiting.push_back(kept);
            }
        } else if (audio && packet->stream_index == audio->index) {
            // A damaged piece of sound is left out; the pictures go on.
            if (avcodec_send_packet(soundDecoder.get(), packet) >= 0)
                drainSound();
        }
        av_packet_unref(packet);
    }

    // At the end of the input: the decoders give what they hold, then the clip starts over or ends.
    // False when it ends.
    bool endPass()
    {
        avcodec_send_packet(pictureDecoder.get(), nullptr);
        if (!drainPictures())
            return false;
        if (audio) {
            avcodec_send_packet(soundDecoder.get(), nullptr);
            if (!drainSound())
                return false;
        }
        // Start over, unless this pass gave nothing to show (a clip that would spin).
        if (!reader.repeats || picturesThisPass == 0 || !rewind())
            return false;
        avcodec_flush_buffers(pictureDecoder.get());
        if (audio)
            avcodec_flush_buffers(soundDecoder.get());
        passOffsetMs = lastTimeMs + frameMs;
        picturesThisPass = 0;
        soundNext = -1;
        eof = false;
        ++pass;
        return true;
    }

    // Hands every picture the decoder has ready to the queue; false once the player stopped.
    bool drainPictures()
    {
        while (avcodec_receive_frame(pictureDecoder.get(), frame) == 0) {
            const qint64 stamp =
                frame->best_effort_timestamp == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : frame->best_effort_timestamp - start;
            qint64 timeMs = stamp == AV_NOPTS_VALUE ? lastTimeMs + frameMs
                                                    : passOffsetMs + av_rescale_q(stamp, video->time_base, {1, 1000});
            if (lastTimeMs >= 0 && timeMs > lastTimeMs)
                frameMs = std::min<qint64>(timeMs - lastTimeMs, 1000);
            timeMs = std::max(timeMs, lastTimeMs + 1);
            lastTimeMs = timeMs;
            ++picturesThisPass;
            if (pass == 0 && timeMs < reader.seekMs)
                continue; // before the place sought
            QImage image = pictureOfFrame(frame, scaler, kMaxPictureSide);
            if (image.isNull()) {
                ok = false;
                return false;
            }
            if (!reader.pushPicture({std::move(image), timeMs, pass}))
                return false;
        }
        return true;
    }

    bool resamplerFits(const AVFrame* f) const
    {
        return resampler && resamplerRate == f->sample_rate && resamplerFormat == f->format &&
               av_channel_layout_compare(&resamplerLayout, &f->ch_layout) == 0;
    }

    bool makeResampler(AVFrame* f)
    {
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        AVChannelLayout out;
        av_channel_layout_default(&out, kSoundChannels);
        if (swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, kSoundRate, &f->ch_layout,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            swr_free(&resampler);
            return false;
        }
        resamplerRate = f->sample_rate;
        resamplerFormat = f->format;
        av_channel_layout_copy(&resamplerLayout, &f->ch_layout);
        return true;
    }

    // Hands the sound the decoder has ready to the queue, in the output's form; false once the
    // player stopped.
    bool drainSound()
    {
        while (avcodec_receive_frame(soundDecoder.get(), frame) == 0) {
            if (!FilmReader::soundFits(frame->sample_rate, frame->ch_layout.nb_channels) ||
                (!resamplerFits(frame) && !makeResampler(frame))) {
                av_frame_unref(frame);
                continue;
            }
            const qint64 stamp = frame->best_effort_timestamp;
            if (stamp != AV_NOPTS_VALUE) {
                const qint64 at = soundFramesOfMs(passOffsetMs) +
                                  av_rescale_q(stamp - av_rescale_q(start, video->time_base, audio->time_base),
                                               audio->time_base, {1, kSoundRate});
                if (soundNext < 0 || std::abs(at - soundNext) > kSoundJumpFrames)
                    soundNext = at;
            } else if (soundNext < 0) {
                soundNext = soundFramesOfMs(passOffsetMs);
            }
            MovieSound chunk;
            const int room = swr_get_out_samples(resampler, frame->nb_samples);
            chunk.pcm.resize(size_t(std::max(room, 0)) * kSoundChannels);
            uint8_t* out = reinterpret_cast<uint8_t*>(chunk.pcm.data());
            const int made = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                         frame->nb_samples);
            av_frame_unref(frame);
            chunk.pcm.resize(size_t(std::max(made, 0)) * kSoundChannels);
            chunk.at = soundNext;
            soundNext += chunk.frames();
            // What lies before the place sought, or before the clip's time 0, is left out.
            const qint64 from = pass == 0 ? soundFramesOfMs(reader.seekMs) : soundFramesOfMs(passOffsetMs);
            if (chunk.end() <= from || chunk.pcm.empty())
                continue;
            if (chunk.at < from) {
                chunk.pcm.erase(chunk.pcm.begin(), chunk.pcm.begin() + (from - chunk.at) * kSoundChannels);
                chunk.at = from;
            }
            if (!reader.pushSound(std::move(chunk)))
                return false;
        }
        return true;
    }
};

bool MoviePlayerController::Reader::decode(const QByteArray& address)
{
    Session session(*this, address);
    return session.run();
}

// Draws the current picture by the player's scaling mode, on black.
class MoviePlayerController::View : public QWidget {
public:
    View(MoviePlayerController* player) : player_(player)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("moviePlayerView"));
    }

    static QRectF placement(const QSizeF& picture, const QRectF& bounds, ScalingMode mode)
    {
        if (picture.isEmpty() || mode == ScalingMode::Fill)
            return bounds;
        QSizeF size = picture;
        if (mode == ScalingMode::AspectFit)
            size = picture.scaled(bounds.size(), Qt::KeepAspectRatio);
        else if (mode == ScalingMode::AspectFill)
            size = picture.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                      size.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!player_ || player_->current_.isNull())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        painter.drawImage(placement(player_->current_.size(), QRectF(rect()), player_->scalingMode_),
                          player_->current_);
    }

private:
    QPointer<MoviePlayerController> player_;
};

MoviePlayerController::MoviePlayerController(const QUrl& contentUrl, QObject* parent)
    : QObject(parent), contentUrl_(contentUrl)
{
    view_ = new View(this);
}

MoviePlayerController::~MoviePlayerController()
{
    stop();
    if (view_ && !view_->parent())
        delete view_; // never handed to another view
}

void MoviePlayerController::setScalingMode(ScalingMode mode)
{
    scalingMode_ = mode;
    if (view_)
        view_->update();
}

bool MoviePlayerController::failed() const
{
    return failed_ || (reader_ && reader_->failed);
}

bool MoviePlayerController::hasSound() const
{
    return reader_ && reader_->hasSound;
}

void MoviePlayerController::startReader(qint64 fromMs)
{
    retireReader();
    reader_ = std::make_shared<Reader>();
    reader_->repeats = repeatMode_ == RepeatMode::One;
    reader_->seekMs = fromMs;
    const QByteArray address = contentUrl_.isLocalFile() ? contentUrl_.toLocalFile().toUtf8()
                                                         : contentUrl_.toString(QUrl::FullyEncoded).toUtf8();
    reader_->thread = std::thread([reader = reader_.get(), address] { reader->run(address); });
}

// The worker is told to stop and is joined on the global queue: a read on the network (or a name
// lookup) ends only at its next look at the flag, and the main thread does not wait for that.
void MoviePlayerController::retireReader()
{
    if (!reader_)
        return;
    reader_->stop();
    Dispatch::global([reader = std::move(reader_)]() mutable { reader.reset(); });
    reader_.reset();
}

void MoviePlayerController::play()
{
    if (state_ == PlaybackState::Playing)
        return;
    if (state_ == PlaybackState::Paused) {
        startedAt_ = Clock::now() - pausedAtMs_;
        heldMs_ = pausedAtMs_;
        if (sound_)
            sound_->resume();
    } else {
        failed_ = false;
        startReader(0);
        startedAt_ = Clock::now();
        heldMs_ = 0;
        soundNext_ = 0;
    }
    timer_ = std::make_unique<Timer>(kTickMs, true, this, [this] { onTick(); });
    state_ = PlaybackState::Playing;
    emit playbackStateDidChange();
}

void MoviePlayerController::pause()
{
    if (state_ != PlaybackState::Playing)
        return;
    pausedAtMs_ = positionMs();
    timer_.reset();
    if (sound_)
        sound_->pause();
    state_ = PlaybackState::Paused;
    emit playbackStateDidChange();
}

void MoviePlayerController::stop()
{
    if (state_ == PlaybackState::Stopped)
        return;
    timer_.reset();
    retireReader();
    sound_.reset(); // what the output still holds is dropped
    pausedAtMs_ = 0;
    state_ = PlaybackState::Stopped;
    emit playbackStateDidChange();
}

qint64 MoviePlayerController::positionMs() const
{
    switch (state_) {
    case PlaybackState::Playing: {
        const qint64 elapsed = Clock::now() - startedAt_;
        return durationMs_ > 0 && repeatMode_ == RepeatMode::None ? std::min(elapsed, durationMs_) : elapsed;
    }
    case PlaybackState::Paused: return pausedAtMs_;
    case PlaybackState::Stopped: return 0;
    }
    return 0;
}

double MoviePlayerController::currentPlaybackTime() const
{
    return positionMs() / 1000.0;
}

void MoviePlayerController::setCurrentPlaybackTime(double seconds)
{
    if (state_ == PlaybackState::Stopped)
        return;
    qint64 ms = std::max<qint64>(0, qint64(seconds * 1000));
    if (durationMs_ > 0)
        ms = std::min(ms, durationMs_);
    startReader(ms);
    heldMs_ = ms;
    if (state_ == PlaybackState::Playing) {
        startedAt_ = Clock::now() - ms;
    } else {
        pausedAtMs_ = ms;
        timer_ = std::make_unique<Timer>(kTickMs, true, this, [this] { showPausedPicture(); });
    }
    // The sound queued for the old place goes; the output goes on from the new one.
    if (sound_)
        sound_->drop();
    soundNext_ = soundFramesOfMs(ms);
}

// Hands the output the sound from where it stands to a little past `positionMs`. Sound that was
// due before the position and never reached the output (the worker was late) is left out, and a
// gap in the clip's sound is filled with silence, so the output stays in step with the pictures.
void MoviePlayerController::feedSound(qint64 positionMs)
{
    if (!reader_->hasSound)
        return;
    if (!sound_)
        sound_ = SoundOutput::open(kSoundRate, kSoundChannels);
    const qint64 now = soundFramesOfMs(positionMs);
    const qint64 until = soundFramesOfMs(positionMs + kSoundLeadMs);
    soundNext_ = std::max(soundNext_, now);
    qint64 free = sound_->framesFree();
    std::vector<int16_t> out;
    bool popped = false;
    {
        std::lock_guard lock(reader_->mutex);
        std::deque<MovieSound>& queue = reader_->sound;
        const auto pop = [&] {
            reader_->soundFrames -= queue.front().frames();
            queue.pop_front();
            popped = true;
        };
        while (!queue.empty()) {
            const MovieSound& chunk = queue.front();
            if (chunk.end() <= soundNext_) {
                pop(); // played, or overtaken
                continue;
            }
            if (free <= 0 || soundNext_ >= until)
                break;
            const qint64 n =
                std::min({chunk.at > soundNext_ ? chunk.at : chunk.end(), until, soundNext_ + free}) - soundNext_;
            if (chunk.at > soundNext_) {
                out.insert(out.end(), size_t(n) * kSoundChannels, 0);
            } else {
                const auto from = chunk.pcm.begin() + (soundNext_ - chunk.at) * kSoundChannels;
                out.insert(out.end(), from, from + n * kSoundChannels);
            }
            soundNext_ += n;
            free -= n;
            if (chunk.end() <= soundNext_)
                pop();
        }
    }
    if (popped)
        reader_->room.notify_all();
    if (!out.empty())
        sound_->write(out.data(), int(out.size() / kSoundChannels));
}

// Paused after a seek: the first picture at the new place, then the ticks stop until play.
void MoviePlayerController::showPausedPicture()
{
    if (durationMs_ == 0 && reader_->durationMs > 0) {
        durationMs_ = reader_->durationMs;
        emit durationAvailable();
        if (state_ != PlaybackState::Paused)
            return; // a listener played or stopped the clip
    }
    bool shown = false;
    bool ended = false;
    {
        std::lock_guard lock(reader_->mutex);
        if (!reader_->pictures.empty()) {
            current_ = std::move(reader_->pictures.front().image);
            reader_->pictures.pop_front();
            ++picturesShown_;
            shown = true;
        }
        ended = reader_->finished && reader_->pictures.empty();
    }
    if (shown) {
        reader_->room.notify_all();
        if (view_)
            view_->update();
    }
    if (shown || ended)
        timer_.reset(); // the platform's timer may be destroyed from its own tick
}

void MoviePlayerController::onTick()
{
    const qint64 now = Clock::now();
    bool waiting = false;
    {
        std::lock_guard lock(reader_->mutex);
        const qint64 due = now - startedAt_;
        // The worker is behind the clock on sound: it has not read as far as the time now and has
        // no sound for it, while it can still go on (a full queue would hold it, and the clock
        // with it). Sound that is due is not skipped for a decoder that is late: the clock waits.
        const bool soundBehind = reader_->hasSound && reader_->soundEndMs < due && reader_->readMs < due &&
                                 int(reader_->pictures.size()) < kMaxQueuedPictures &&
                                 reader_->soundFrames < kMaxQueuedSoundFrames;
        waiting = !reader_->finished && ((reader_->pictures.empty() && reader_->sound.empty()) || soundBehind);
    }
    if (waiting)
        startedAt_ = now - heldMs_; // nothing (or too little) yet: the clip's time waits for the worker
    if (durationMs_ == 0 && reader_->durationMs > 0) {
        durationMs_ = reader_->durationMs;
        emit durationAvailable();
        if (state_ != PlaybackState::Playing)
            return; // a listener paused or stopped the clip
    }
    if (waiting)
        return;
    const qint64 elapsed = now - startedAt_;
    heldMs_ = elapsed;
    bool shown = false;
    bool ended = false;
    {
        std::lock_guard lock(reader_->mutex);
        while (!reader_->pictures.empty() && reader_->pictures.front().timeMs <= elapsed) {
            MoviePicture& next = reader_->pictures.front();
            current_ = std::move(next.image);
            timesLooped_ = next.pass;
            reader_->pictures.pop_front();
            ++picturesShown_;
            shown = true;
        }
    }
    if (shown) {
        reader_->room.notify_all();
        if (view_)
            view_->update();
    }
    feedSound(elapsed);
    {
        std::lock_guard lock(reader_->mutex);
        ended =
            reader_->finished && reader_->pictures.empty() && reader_->sound.empty() && elapsed >= reader_->soundEndMs;
    }
    if (ended) {
        failed_ = reader_->failed;
        stop(); // the platform's timer may be destroyed from its own tick
        emit playbackDidFinish();
    }
}
