#include "platform/movie/movie_player.h"

#include "platform/clock.h"
#include "platform/media/audio_file_player.h"
#include "platform/movie/frame_picture.h"

#include <QPainter>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// How often the main thread looks for the next picture: the screen's refresh.
constexpr qint64 kTickMs = 1000 / 60;
// Network reads give up after this long without data.
constexpr char kReadTimeoutMicroseconds[] = "10000000";
// What a clip address may name: files and the web, never a pipe, a device or a subprocess.
constexpr char kAllowedProtocols[] = "file,http,https,tcp,tls";

struct Picture {
    QImage image;
    qint64 timeMs = 0; // from the first picture of the first pass
    int pass = 0;      // how many times the clip had started over before this picture
};

} // namespace

// The worker's side: reads and decodes the clip ahead of the main thread.
struct MoviePlayerController::Reader {
    std::mutex mutex;
    std::condition_variable room; // the worker waits here while the queue is full
    std::deque<Picture> queue;    // guarded by mutex
    bool finished = false;        // guarded by mutex: the clip ended (and does not start over)
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> repeats{false};
    std::atomic<qint64> durationMs{0}; // 0 until the clip's header has been read
    qint64 seekMs = 0;                 // set before the thread starts: pictures before it are dropped
    std::thread thread;

    ~Reader()
    {
        stopping = true;
        room.notify_all();
        if (thread.joinable())
            thread.join();
    }

    static int interrupted(void* opaque) { return static_cast<Reader*>(opaque)->stopping ? 1 : 0; }

    // False when the player stopped while the queue was full.
    bool push(Picture picture)
    {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return stopping || int(queue.size()) < kMaxQueuedPictures; });
        if (stopping)
            return false;
        queue.push_back(std::move(picture));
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

    bool decode(const QByteArray& address)
    {
        AVFormatContext* format = avformat_alloc_context();
        if (!format)
            return false;
        format->interrupt_callback = {&Reader::interrupted, this};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
        av_dict_set(&options, "rw_timeout", kReadTimeoutMicroseconds, 0);
        const int opened = avformat_open_input(&format, address.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            return false; // the context is freed on failure
        const bool ok = decodeOpened(format);
        avformat_close_input(&format);
        return ok;
    }

    bool decodeOpened(AVFormatContext* format)
    {
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            durationMs = av_rescale(format->duration, 1000, AV_TIME_BASE);
        const AVCodec* codec = nullptr;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (index < 0 || !codec)
            return false;
        AVStream* stream = format->streams[index];
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        if (!decoder)
            return false;
        bool ok = avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 &&
                  avcodec_open2(decoder, codec, nullptr) >= 0;
        if (ok)
            ok = decodeStream(format, stream, decoder);
        avcodec_free_context(&decoder);
        return ok;
    }

    bool decodeStream(AVFormatContext* format, AVStream* stream, AVCodecContext* decoder)
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        const qint64 start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        qint64 passOffsetMs = 0;
        qint64 lastTimeMs = -1;
        qint64 frameMs = 40;
        int pass = 0;
        int picturesThisPass = 0;
        bool ok = packet && frame;
        if (ok && seekMs > 0)
            av_seek_frame(format, stream->index, start + av_rescale_q(seekMs, {1, 1000}, stream->time_base),
                          AVSEEK_FLAG_BACKWARD);

        // Hands every picture the decoder has ready to the queue; false once the player stopped.
        const auto drain = [&]() -> bool {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                QImage image = pictureOfFrame(frame, scaler, kMaxPictureSide);
                if (image.isNull()) {
                    ok = false;
                    return false;
                }

                const qint64 stamp = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                         ? AV_NOPTS_VALUE
                                         : frame->best_effort_timestamp - start;
                qint64 timeMs = stamp == AV_NOPTS_VALUE
                                    ? lastTimeMs + frameMs
                                    : passOffsetMs + av_rescale_q(stamp, stream->time_base, {1, 1000});
                if (lastTimeMs >= 0 && timeMs > lastTimeMs)
                    frameMs = std::min<qint64>(timeMs - lastTimeMs, 1000);
                timeMs = std::max(timeMs, lastTimeMs + 1);
                lastTimeMs = timeMs;
                ++picturesThisPass;
                if (pass == 0 && timeMs < seekMs)
                    continue; // before the place sought

                if (!push({std::move(image), timeMs, pass}))
                    return false;
            }
            return true;
        };

        while (ok && !stopping) {
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                if (read != AVERROR_EOF && !format->pb->eof_reached) {
                    ok = false;
                    break;
                }
                avcodec_send_packet(decoder, nullptr);
                if (!drain())
                    break;
                // Start over, unless this pass gave nothing to show (a clip that would spin).
                if (!repeats || picturesThisPass == 0)
                    break;
                if (av_seek_frame(format, stream->index, start, AVSEEK_FLAG_BACKWARD) < 0)
                    break;
                avcodec_flush_buffers(decoder);
                passOffsetMs = lastTimeMs + frameMs;
                picturesThisPass = 0;
                ++pass;
                continue;
            }
            if (packet->stream_index == stream->index && avcodec_send_packet(decoder, packet) >= 0) {
                av_packet_unref(packet);
                if (!drain())
                    break;
            } else {
                av_packet_unref(packet);
            }
        }
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        return ok;
    }
};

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

void MoviePlayerController::startReader(qint64 fromMs)
{
    reader_ = std::make_shared<Reader>();
    reader_->repeats = repeatMode_ == RepeatMode::One;
    reader_->seekMs = fromMs;
    const QByteArray address = contentUrl_.isLocalFile() ? contentUrl_.toLocalFile().toUtf8()
                                                         : contentUrl_.toString(QUrl::FullyEncoded).toUtf8();
    reader_->thread = std::thread([reader = reader_.get(), address] { reader->run(address); });
}

void MoviePlayerController::play()
{
    if (state_ == PlaybackState::Playing)
        return;
    if (state_ == PlaybackState::Paused) {
        startedAt_ = Clock::now() - pausedAtMs_;
        if (sound_)
            sound_->play();
    } else {
        failed_ = false;
        startReader(0);
        startedAt_ = Clock::now();
        // The sound of a clip on this device, for clips that play once.
        sound_.reset();
        if (contentUrl_.isLocalFile() && repeatMode_ == RepeatMode::None) {
            sound_ = AudioFilePlayer::initWithContentsOfFile(contentUrl_.toLocalFile());
            if (sound_ && !sound_->prepareToPlay())
                sound_.reset();
        }
        if (sound_)
            sound_->play();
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
    reader_.reset(); // stops and joins the worker
    sound_.reset();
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
    if (state_ == PlaybackState::Playing) {
        startedAt_ = Clock::now() - ms;
    } else {
        pausedAtMs_ = ms;
        timer_ = std::make_unique<Timer>(kTickMs, true, this, [this] { showPausedPicture(); });
    }
    if (sound_)
        sound_->setCurrentTime(ms / 1000.0);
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
        if (!reader_->queue.empty()) {
            current_ = std::move(reader_->queue.front().image);
            reader_->queue.pop_front();
            ++picturesShown_;
            shown = true;
        }
        ended = reader_->finished && reader_->queue.empty();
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
    if (durationMs_ == 0 && reader_->durationMs > 0) {
        durationMs_ = reader_->durationMs;
        emit durationAvailable();
        if (state_ != PlaybackState::Playing)
            return; // a listener paused or stopped the clip
    }
    const qint64 elapsed = Clock::now() - startedAt_;
    bool shown = false;
    bool ended = false;
    {
        std::lock_guard lock(reader_->mutex);
        while (!reader_->queue.empty() && reader_->queue.front().timeMs <= elapsed) {
            Picture& next = reader_->queue.front();
            current_ = std::move(next.image);
            timesLooped_ = next.pass;
            reader_->queue.pop_front();
            ++picturesShown_;
            shown = true;
        }
        ended = reader_->finished && reader_->queue.empty();
    }
    if (shown) {
        reader_->room.notify_all();
        if (view_)
            view_->update();
    }
    if (ended) {
        failed_ = reader_->failed;
        stop(); // the platform's timer may be destroyed from its own tick
        emit playbackDidFinish();
    }
}
