/*
 * Transcodes a film file into an MP4 with H.264 pictures and AAC sound. The session holds the
 * status, progress and error, while a Run holds the libav state of one export and does the work:
 * it opens the input, sets up an encoder for each stream found, writes the header, then takes
 * packets through decoder, converter and encoder to the muxer. Steps return false after noting the
 * reason in Run::why. Cancellation is no failure: the steps return true early, and
 * exportSynchronously turns that into Cancelled and removes the file.
 */
#include "platform/mediaexport/asset_export_session.h"

#include "platform/dispatch.h"
#include "platform/filmreader/film_reader.h"

#include <QFile>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mediaexport_detail {

// Local files only: a film's address never reaches a pipe, a device or the network here.
constexpr char kAllowedProtocols[] = "file";
constexpr int kAudioRate = 44100;
constexpr int kMaxAudioChannels = 2;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Clears the lowest bit, so 361 becomes 360, and never goes below 2. The 4:2:0 pixel format used
// for the output halves the colour planes both ways, so the encoder needs even sides.
int even(double side)
{
    return std::max(2, int(side) & ~1);
}

} // namespace mediaexport_detail

const AssetExportSession::Preset AssetExportSession::kMediumQuality{QSize(480, 360), 23,       1'000'000,
                                                                    64'000,          "medium", "main"};

// One export's libav state, freed as a whole whatever step it stopped at.
struct AssetExportSession::Run {
    // Held by reference, as a Run lives only inside exportSynchronously, where the session and the
    // callback outlast it.
    AssetExportSession& session;
    const std::function<void(double)>& onProgress;
    // Set by failWith and read by exportSynchronously before the Run is destroyed.
    QString why;

    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    double durationSeconds = 0;
    double reached = 0; // seconds of the film written so far
    qint64 startUs = 0; // the film's first moment; both streams count from it

    int videoIndex = -1;
    AVCodecContext* videoDecoder = nullptr;
    AVCodecContext* videoEncoder = nullptr;
    AVStream* videoOut = nullptr;
    SwsContext* scaler = nullptr;
    // One picture buffer at the output size, used again for each picture.
    AVFrame* scaled = nullptr;
    // In the input stream's time base, counted from startUs. It still has no value after decoding
    // when not one picture came through, which transcode checks.
    int64_t lastVideoPts = AV_NOPTS_VALUE;

    int audioIndex = -1;
    AVCodecContext* audioDecoder = nullptr;
    AVCodecContext* audioEncoder = nullptr;
    AVStream* audioOut = nullptr;
    SwrContext* resampler = nullptr; // made for the sound's form as it comes, anew when that changes
    AVChannelLayout resamplerLayout{};
    int resamplerRate = 0;
    int resamplerFormat = AV_SAMPLE_FMT_NONE;
    AVAudioFifo* fifo = nullptr;
    AVFrame* resampled = nullptr;
    AVFrame* audioFrame = nullptr;
    int64_t audioPts = AV_NOPTS_VALUE; // in samples at kAudioRate

    Run(AssetExportSession& s, const std::function<void(double)>& progress) : session(s), onProgress(progress) {}
    // The libav free functions used here accept what was never allocated, so a Run that stopped at
    // any step can be torn down. The output file is closed before its context is freed, because
    // avformat_free_context does not close it.
    ~Run()
    {
        av_frame_free(&audioFrame);
        av_frame_free(&resampled);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        avcodec_free_context(&audioEncoder);
        avcodec_free_context(&audioDecoder);
        av_frame_free(&scaled);
        sws_freeContext(scaler);
        avcodec_free_context(&videoEncoder);
        avcodec_free_context(&videoDecoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (out) {
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        if (in)
            avformat_close_input(&in);
    }

    // Returns false so that a step can record its reason and give up in one statement.
    bool failWith(const QString& text)
    {
        why = text;
        return false;
    }
    bool failWith(int code) { return failWith(mediaexport_detail::avError(code)); }
    bool failWith(FilmReader::Check check) { return failWith(QString::fromUtf8(FilmReader::describe(check))); }
    bool cancelled() const { return session.cancelled_; }

    bool openInput()
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", mediaexport_detail::kAllowedProtocols, 0);
        const FilmReader::Check opened =
            FilmReader::open(&in, QFile::encodeName(session.source_).constData(), &options);
        // Options that the open did not take are still in the dictionary and are freed here, on
        // success and failure alike.
        av_dict_free(&options);
        if (opened != FilmReader::Check::Ok)
            return failWith(opened);
        // In microseconds. A film whose first timestamp is 1.4 s gives 1,400,000, which is later
        // taken off both streams so that the output begins near zero and the two stay in step.
        startUs = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
        // An unknown length becomes 0, and advance then reports no fraction until the export ends.
        durationSeconds = in->duration == AV_NOPTS_VALUE ? 0 : double(in->duration) / AV_TIME_BASE;
        // Never a cover picture: that is no film.
        videoIndex = FilmReader::pictureStream(in);
        audioIndex = FilmReader::soundStream(in);
        if (videoIndex < 0 && audioIndex < 0)
            return failWith(QStringLiteral("the film has no picture or sound"));
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            return failWith(QStringLiteral("out of memory"));
        const int made =
            avformat_alloc_output_context2(&out, nullptr, "mp4", QFile::encodeName(session.destination_).constData());
        if (made < 0 || !out)
            return failWith(QStringLiteral("no MP4 writer"));
        return true;
    }

    // Call this before avcodec_open2: the encoder reads the flag while opening and puts its
    // parameter sets into extradata, which is then copied to the stream.
    void prepareEncoder(AVCodecContext* encoder) const
    {
        // MP4 keeps the parameter sets in its index, not in the stream.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    bool openVideo()
    {
        AVStream* stream = in->streams[videoIndex];
        videoDecoder = FilmReader::openDecoder(stream);
        if (!videoDecoder)
            return failWith(QStringLiteral("cannot decode the film's pictures"));
        const int width = videoDecoder->width;
        const int height = videoDecoder->height;
        // Checked before any size is worked out or a buffer allocated; encodeVideoFrame checks
        // each picture again, as the size can change part way.
        if (!FilmReader::pictureFits(width, height))
            return failWith(FilmReader::Check::PictureOutOfRange);
        // Pixels that are not square are shown at their display width.
        const AVRational aspect =
            stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : videoDecoder->sample_aspect_ratio;
        // 720x576 with 16:15 pixels is shown 768 wide. With a box of 480x360 that gives 480x360,
        // where the stored 720 would have given a squeezed picture. The encoder can then declare
        // square pixels.
        const double shownWidth = aspect.num > 0 && aspect.den > 0 ? width * av_q2d(aspect) : width;
        const QSize size =
            outputSize(QSize(std::clamp(int(shownWidth + 0.5), 1, 4 * kMaxPictureSide), height), session.preset_);

        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            return failWith(QStringLiteral("no H.264 encoder"));
        videoEncoder = avcodec_alloc_context3(codec);
        if (!videoEncoder)
            return failWith(QStringLiteral("out of memory"));
        AVRational rate = av_guess_frame_rate(in, stream, nullptr);
        if (rate.num <= 0 || rate.den <= 0)
            rate = {30, 1};
        videoEncoder->width = size.width();
        videoEncoder->height = size.height();
        videoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
        videoEncoder->sample_aspect_ratio = {1, 1};
        // Taking over the input stream's time base lets encodeVideoFrame pass timestamps on
        // without rescaling, and keeps uneven frame spacing as it was.
        videoEncoder->time_base = stream->time_base.num > 0 ? stream->time_base : av_inv_q(rate);
        videoEncoder->framerate = rate;
        // The quality target set through crf decides the size of each picture; these two only cap
        // the peaks, with a buffer that holds two seconds at the highest rate.
        videoEncoder->rc_max_rate = session.preset_.maxVideoBitRate;
        videoEncoder->rc_buffer_size = 2 * session.preset_.maxVideoBitRate;
        // Zero lets the encoder choose the number of threads itself.
        videoEncoder->thread_count = 0;
        prepareEncoder(videoEncoder);
        // The encoder's private options have to be in place before avcodec_open2, which is when
        // they are applied.
        av_opt_set(videoEncoder->priv_data, "preset", session.preset_.x264Preset, 0);
        av_opt_set(videoEncoder->priv_data, "profile", session.preset_.profile, 0);
        av_opt_set_double(videoEncoder->priv_data, "crf", session.preset_.crf, 0);
        int result = avcodec_open2(videoEncoder, codec, nullptr);
        if (result < 0)
            return failWith(result);
        videoOut = avformat_new_stream(out, nullptr);
        if (!videoOut || avcodec_parameters_from_context(videoOut->codecpar, videoEncoder) < 0)
            return failWith(QStringLiteral("cannot add the picture stream"));
        // Only a wish: the muxer may pick another time base when the header is written, which is
        // why writePackets rescales to the one the stream has then.
        videoOut->time_base = videoEncoder->time_base;
        // The film keeps the turn it is shown with; its pictures stay as they were taken.
        size_t matrixSize = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
            if (uint8_t* copy = av_stream_new_side_data(videoOut, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
                std::memcpy(copy, matrix, matrixSize);
        }
        scaled = av_frame_alloc();
        if (!scaled)
            return failWith(QStringLiteral("out of memory"));
        // Format and size must be set before av_frame_get_buffer, which works out the planes from
        // them.
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = size.width();
        scaled->height = size.height();
        result = av_frame_get_buffer(scaled, 0);
        return result < 0 ? failWith(result) : true;
    }

    bool openAudio()
    {
        AVStream* stream = in->streams[audioIndex];
        audioDecoder = FilmReader::openDecoder(stream);
        if (!audioDecoder)
            return failWith(QStringLiteral("cannot decode the film's sound"));
        if (audioDecoder->ch_layout.nb_channels <= 0 || audioDecoder->sample_rate <= 0)
            return failWith(QStringLiteral("the film's sound has no channels"));
        if (!FilmReader::soundFits(audioDecoder->sample_rate, audioDecoder->ch_layout.nb_channels))
            return failWith(FilmReader::Check::SoundOutOfRange);
        // Some files give a channel count without saying which channel is which. The usual layout
        // for that count is assumed, stereo for 2, so the sound can be converted. The count is
        // saved first because the uninit clears it.
        if (audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = audioDecoder->ch_layout.nb_channels;
            av_channel_layout_uninit(&audioDecoder->ch_layout);
            av_channel_layout_default(&audioDecoder->ch_layout, channels);
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return failWith(QStringLiteral("no AAC encoder"));
        audioEncoder = avcodec_alloc_context3(codec);
        if (!audioEncoder)
            return failWith(QStringLiteral("out of memory"));
        // Six channels are mixed down to two, while mono stays mono.
        const int channels = std::min(audioDecoder->ch_layout.nb_channels, mediaexport_detail::kMaxAudioChannels);
        av_channel_layout_default(&audioEncoder->ch_layout, channels);
        audioEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audioEncoder->sample_rate = mediaexport_detail::kAudioRate;
        // The preset's rate is for one channel: 64,000 makes 128,000 for stereo.
        audioEncoder->bit_rate = int64_t(session.preset_.audioBitRate) * channels;
        audioEncoder->time_base = {1, mediaexport_detail::kAudioRate};
        prepareEncoder(audioEncoder);
        int result = avcodec_open2(audioEncoder, codec, nullptr);
        if (result < 0)
            return failWith(result);
        audioOut = avformat_new_stream(out, nullptr);
        if (!audioOut || avcodec_parameters_from_context(audioOut->codecpar, audioEncoder) < 0)
            return failWith(QStringLiteral("cannot add the sound stream"));
        audioOut->time_base = audioEncoder->time_base;
        // The encoder's frame size is known only after it was opened. It is just the starting
        // capacity here, as the queue grows when more is written.
        fifo = av_audio_fifo_alloc(audioEncoder->sample_fmt, channels, audioEncoder->frame_size);
        resampled = av_frame_alloc();
        audioFrame = av_frame_alloc();
        if (!fifo || !resampled || !audioFrame)
            return failWith(QStringLiteral("out of memory"));
        return true;
    }

    bool openOutput()
    {
        // Comes after both streams were added, because the header describes them and none can be
        // added once it is written.
        int result = avio_open(&out->pb, QFile::encodeName(session.destination_).constData(), AVIO_FLAG_WRITE);
        if (result < 0)
            return failWith(result);
        AVDictionary* options = nullptr;
        // The index goes in front of the media data, as a player reading from the network needs it.
        av_dict_set(&options, "movflags", "faststart", 0);
        result = avformat_write_header(out, &options);
        av_dict_free(&options);
        return result < 0 ? failWith(result) : true;
    }

    // False (and the export fails) once the film runs past the longest one taken, whatever its
    // header said.
    bool advance(double seconds)
    {
        // Pictures and sound both report here and run a little apart, so the one behind changes
        // nothing and progress does not step back.
        if (seconds <= reached)
            return true;
        if (seconds > double(FilmReader::kMaxSeconds))
            return failWith(FilmReader::Check::TooLong);
        reached = seconds;
        // The last step (the index moved to the front) is still to come: 1 only at the end.
        const double fraction = durationSeconds > 0 ? std::min(0.99, reached / durationSeconds) : 0;
        if (fraction > session.progress_) {
            session.progress_ = fraction;
            if (onProgress)
                onProgress(fraction);
        }
        return true;
    }

    // Writes every packet the encoder has ready; with `flush`, the encoder's last ones too.
    bool writePackets(AVCodecContext* encoder, AVStream* stream, const AVFrame* input)
    {
        // A null input starts the flush. AVERROR_EOF means the encoder was flushed already and is
        // let through, so the loop below can still collect what is left.
        int result = avcodec_send_frame(encoder, input);
        if (result < 0 && result != AVERROR_EOF)
            return failWith(result);
        AVPacket* encoded = av_packet_alloc();
        if (!encoded)
            return failWith(QStringLiteral("out of memory"));
        // One input may give no packet, as the encoder holds pictures back to reorder them, or
        // several at once. The loop ends with EAGAIN when more input is wanted, or with EOF after
        // a flush.
        while ((result = avcodec_receive_packet(encoder, encoded)) >= 0) {
            // The last picture lasts one frame, not nothing, so the film keeps its length.
            if (encoded->duration <= 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO && encoder->framerate.num > 0)
                encoded->duration =
                    std::max<int64_t>(1, av_rescale_q(1, av_inv_q(encoder->framerate), encoder->time_base));
            // Converts the duration along with the timestamps, so a duration filled in above must
            // be in the encoder's time base. A pts of 1 at 1/30 becomes 512 at 1/15360.
            av_packet_rescale_ts(encoded, encoder->time_base, stream->time_base);
            encoded->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same one can serve
            // the next round. The muxer holds packets back as needed to order the two streams by
            // time.
            result = av_interleaved_write_frame(out, encoded);
            if (result < 0)
                break;
        }
        av_packet_free(&encoded);
        // Both codes are the normal end of the loop; anything else came from the encoder or the
        // muxer and fails the export.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        return failWith(result);
    }

    bool encodeVideoFrame()
    {
        AVStream* stream = in->streams[videoIndex];
        if (!FilmReader::pictureFits(frame->width, frame->height))
            return failWith(FilmReader::Check::PictureOutOfRange);
        // With a time base of 1/90000 and a film that starts at 1.4 s, 126000 is taken off, so a
        // picture stamped 129000 gets 3000. A picture without a time is put one tick after the
        // last, or at 0 if it is the first.
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = lastVideoPts == AV_NOPTS_VALUE ? 0 : lastVideoPts + 1;
        else
            pts -= av_rescale_q(startUs, AV_TIME_BASE_Q, stream->time_base);
        // A picture that does not come after the last one would break the encoder's order.
        if (lastVideoPts != AV_NOPTS_VALUE && pts <= lastVideoPts)
            return true;
        lastVideoPts = pts;
        // Gives back the same scaler while size and format stay the same, and a new one when the
        // film changes them part way. The output size stays fixed.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), scaled->width,
                                      scaled->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler)
            return failWith(QStringLiteral("cannot convert the film's pictures"));
        // The encoder may still hold a reference to the previous picture's buffer. This gives the
        // frame a buffer of its own in that case, so scaling does not overwrite a picture not yet
        // encoded.
        const int writable = av_frame_make_writable(scaled);
        if (writable < 0)
            return failWith(writable);
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
        scaled->pts = pts;
        return writePackets(videoEncoder, videoOut, scaled) && advance(pts * av_q2d(stream->time_base));
    }

    // Hands whole encoder frames from the sound queue to the encoder; `last` also the rest.
    bool drainFifo(bool last)
    {
        // A frame size of 0 means the encoder takes any number of samples; 1024 is then used.
        const int frameSize = audioEncoder->frame_size > 0 ? audioEncoder->frame_size : 1024;
        // With frames of 1024 and 2500 samples queued, two frames go out and 452 stay for the next
        // call. With last set, those 452 go out as a short frame, which an encoder accepts only at
        // the end.
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo));
            // Drops this frame's hold on the last buffer, which the encoder may still be using,
            // and resets the fields; that is why they are all filled in again on each round.
            av_frame_unref(audioFrame);
            audioFrame->nb_samples = count;
            audioFrame->format = audioEncoder->sample_fmt;
            audioFrame->sample_rate = audioEncoder->sample_rate;
            int result = av_channel_layout_copy(&audioFrame->ch_layout, &audioEncoder->ch_layout);
            if (result >= 0)
                result = av_frame_get_buffer(audioFrame, 0);
            if (result < 0)
                return failWith(result);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->data), count) < count)
                return failWith(QStringLiteral("the sound queue ran short"));
            // Times come from counting samples: after the first frame of 1024 the next starts 1024
            // later, about 23 ms at 44.1 kHz.
            audioFrame->pts = audioPts;
            audioPts += count;
            if (!writePackets(audioEncoder, audioOut, audioFrame) ||
                !advance(double(audioPts) / mediaexport_detail::kAudioRate))
                return false;
        }
        return true;
    }

    // Resamples `input` (null: what the resampler still holds) into the sound queue.
    bool resample(const AVFrame* input)
    {
        // An upper bound that includes samples still held from earlier calls, so the buffer made
        // for it is large enough.
        const int room = swr_get_out_samples(resampler, input ? input->nb_samples : 0);
        if (room < 0)
            return failWith(room);
        if (room == 0)
            return true;
        av_frame_unref(resampled);
        resampled->nb_samples = room;
        resampled->format = audioEncoder->sample_fmt;
        int result = av_channel_layout_copy(&resampled->ch_layout, &audioEncoder->ch_layout);
        if (result >= 0)
            result = av_frame_get_buffer(resampled, 0);
        if (result < 0)
            return failWith(result);
        // A null input with a count of 0 makes the resampler give out its tail. Fewer samples than
        // room may come back, so only the number made goes into the queue.
        const int made = swr_convert(resampler, resampled->data, room,
                                     input ? const_cast<const uint8_t**>(input->extended_data) : nullptr,
                                     input ? input->nb_samples : 0);
        if (made < 0)
            return failWith(made);
        if (made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(resampled->data), made) < made)
            return failWith(QStringLiteral("out of memory"));
        return true;
    }

    // A film's sound may change its form part way (stereo, then mono; another rate): each frame
    // goes through a resampler made for its own form, a new one once the form changes, after what
    // the old one still holds has gone into the queue.
    bool fitResampler(const AVFrame* input)
    {
        // Tested for each frame, since the check in openAudio saw only what the decoder knew at
        // the start.
        if (!FilmReader::soundFits(input->sample_rate, input->ch_layout.nb_channels))
            return failWith(FilmReader::Check::SoundOutOfRange);
        // Owned by this function until it is handed to resamplerLayout, so each earlier way out
        // has to release it.
        AVChannelLayout layout{};
        if (input->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, input->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &input->ch_layout) < 0)
            return failWith(QStringLiteral("out of memory"));
        // The common case: the form is unchanged and the current resampler is kept, along with the
        // samples it holds between frames.
        if (resampler && resamplerRate == input->sample_rate && resamplerFormat == input->format &&
            av_channel_layout_compare(&resamplerLayout, &layout) == 0) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        // Emptied before the new resampler is made, so the old samples come first in the queue and
        // none are lost at the change.
        if (resampler && !resample(nullptr)) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        resamplerLayout = layout; // owned by the run from here on
        resamplerRate = input->sample_rate;
        resamplerFormat = input->format;
        // The output side is the encoder's form each time, so samples from before and after a
        // change can share one queue.
        int result = swr_alloc_set_opts2(&resampler, &audioEncoder->ch_layout, audioEncoder->sample_fmt,
                                         audioEncoder->sample_rate, &resamplerLayout, AVSampleFormat(input->format),
                                         input->sample_rate, 0, nullptr);
        if (result < 0 || (result = swr_init(resampler)) < 0) {
            swr_free(&resampler);
            return failWith(result);
        }
        return true;
    }

    // Takes `input` (null: the end of the sound) into the sound queue.
    bool queueSound(const AVFrame* input)
    {
        // Done once, for the first sound. Sound that begins 0.5 s into the film starts at sample
        // 22050, which keeps it level with the pictures; a time before the start counts as 0.
        if (audioPts == AV_NOPTS_VALUE) {
            // The sound starts where the film's first sound is, counted from the film's start.
            const AVStream* stream = in->streams[audioIndex];
            int64_t first = 0;
            if (input && input->best_effort_timestamp != AV_NOPTS_VALUE)
                first = av_rescale_q(input->best_effort_timestamp -
                                         av_rescale_q(startUs, AV_TIME_BASE_Q, stream->time_base),
                                     stream->time_base, {1, mediaexport_detail::kAudioRate});
            audioPts = std::max<int64_t>(0, first);
        }
        if (input && !fitResampler(input))
            return false;
        // Without a resampler there was no sound to take and nothing is held, which is no error.
        return !resampler || resample(input);
    }

    // Takes every frame the decoder has ready to its encoder.
    bool drainDecoder(AVCodecContext* decoder, bool video)
    {
        int result = 0;
        while ((result = avcodec_receive_frame(decoder, frame)) >= 0) {
            const bool ok = video ? encodeVideoFrame() : queueSound(frame) && drainFifo(false);
            // Released before the result is looked at, so the shared frame is empty again
            // whichever way the loop is left.
            av_frame_unref(frame);
            if (!ok)
                return false;
            // Looked at after each frame, since one packet or a final flush can give many.
            if (cancelled())
                return true;
        }
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? true : failWith(result);
    }

    bool transcode()
    {
        int result = 0;
        // A cancel is seen before the next packet is read. Packets of streams other than the two
        // chosen get no decoder below and are passed over.
        while (!cancelled() && (result = av_read_frame(in, packet)) >= 0) {
            AVCodecContext* decoder = packet->stream_index == videoIndex   ? videoDecoder
                                      : packet->stream_index == audioIndex ? audioDecoder
                                                                           : nullptr;
            bool ok = true;
            if (decoder) {
                // A damaged packet is skipped, as players skip it.
                if (avcodec_send_packet(decoder, packet) >= 0)
                    ok = drainDecoder(decoder, decoder == videoDecoder);
            }
            av_packet_unref(packet);
            if (!ok)
                return false;
        }
        if (cancelled())
            return true;
        // The loop ended on a read error rather than the end of the film, so the export fails
        // instead of leaving a shortened film.
        if (result != AVERROR_EOF)
            return failWith(result);
        if (videoDecoder) {
            // A null packet tells the decoder that the input is over, so it gives out the pictures
            // it held back. They have to reach the encoder before that is flushed in turn, as it
            // takes no pictures afterwards.
            avcodec_send_packet(videoDecoder, nullptr);
            if (!drainDecoder(videoDecoder, true) || !writePackets(videoEncoder, videoOut, nullptr))
                return false;
            // Not one picture could be decoded (damaged, or larger than the header said): the
            // film is not passed off as its sound alone.
            if (lastVideoPts == AV_NOPTS_VALUE && !cancelled())
                return failWith(QStringLiteral("cannot decode the film's pictures"));
        }
        if (audioDecoder) {
            // The tail is emptied in the order the sound flows: decoder, resampler, queue, then
            // encoder. Another order would leave samples behind in an earlier stage.
            avcodec_send_packet(audioDecoder, nullptr);
            if (!drainDecoder(audioDecoder, false))
                return false;
            // Without a single decoded sound frame there is nothing in the resampler or the queue,
            // and only the encoder is flushed.
            if (audioPts != AV_NOPTS_VALUE && (!queueSound(nullptr) || !drainFifo(true)))
                return false;
            if (!writePackets(audioEncoder, audioOut, nullptr))
                return false;
        }
        // A cancelled file gets no trailer, as exportSynchronously removes it.
        if (cancelled())
            return true;
        // Writes out the packets the muxer still holds and the index, and then moves the index to
        // the front, which can take a while on a long film.
        result = av_write_trailer(out);
        return result < 0 ? failWith(result) : true;
    }

    bool run()
    {
        if (!openInput())
            return false;
        // Either stream may be absent, but openInput has made sure that there is at least one.
        if (videoIndex >= 0 && !openVideo())
            return false;
        if (audioIndex >= 0 && !openAudio())
            return false;
        return openOutput() && transcode();
    }
};

AssetExportSession::AssetExportSession(QString source, QString destination, const Preset& preset)
    : source_(std::move(source)), destination_(std::move(destination)), preset_(preset)
{}

AssetExportSession::~AssetExportSession() = default;

QSize AssetExportSession::outputSize(const QSize& picture, const Preset& preset)
{
    // An empty picture gives an empty size and keeps the divisions below from dividing by zero.
    if (picture.isEmpty())
        return {};
    // The preset's box turned to the picture's own orientation.
    QSize box = preset.maxSize;
    if ((picture.width() < picture.height()) != (box.width() < box.height()))
        box.transpose();
    // The 1.0 keeps small pictures from being enlarged. An upright 1080x1920 picture in a 480x360
    // box turned to 360x480 gets the smaller of 0.333 and 0.25, and so comes out at 270x480.
    const double scale =
        std::min({1.0, double(box.width()) / picture.width(), double(box.height()) / picture.height()});
    // The half rounds to the nearest pixel before the side is made even, so a 101x75 picture that
    // needs no scaling becomes 100x74.
    return QSize(mediaexport_detail::even(picture.width() * scale + 0.5),
                 mediaexport_detail::even(picture.height() * scale + 0.5));
}

QString AssetExportSession::error() const
{
    std::lock_guard lock(errorMutex_);
    return error_;
}

void AssetExportSession::finishWithError(const QString& why)
{
    {
        // The text is stored before the status changes, so whoever sees Failed from here also
        // finds the reason. The lock covers the string alone, as another thread may be reading it.
        std::lock_guard lock(errorMutex_);
        error_ = why;
    }
    status_ = Status::Failed;
}

AssetExportSession::Status AssetExportSession::exportSynchronously(const std::function<void(double)>& progress)
{
    Status expected = Status::Waiting;
    // Of several callers only one can move the session from Waiting to Exporting. The others get
    // Failed as a return value, while the session's own status and error stay as they are.
    if (!status_.compare_exchange_strong(expected, Status::Exporting)) {
        // A session exports once.
        return Status::Failed;
    }
    // The encoders' statistics are not the application's to print.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    bool ok = false;
    {
        // The inner block ends the Run, and with it the open output file, before the file may be
        // removed below. The reason has to be copied out of the Run inside the block.
        Run run(*this, progress);
        ok = run.run();
        if (!ok)
            finishWithError(run.why.isEmpty() ? QStringLiteral("the export failed") : run.why);
    } // the file is closed here
    if (!ok || cancelled_) {
        QFile::remove(destination_);
        // A failure keeps its Failed status even if a cancel came too. A cancel noticed only after
        // the file was finished still discards it.
        if (ok)
            status_ = Status::Cancelled;
        return status_;
    }
    // Full progress is set and reported before the status becomes Completed, so whoever sees
    // Completed also finds 1.0.
    progress_ = 1.0;
    if (progress)
        progress(1.0);
    status_ = Status::Completed;
    return Status::Completed;
}

void AssetExportSession::exportAsynchronously(std::function<void(int)> progress, std::function<void(Status)> completion)
{
    // The task's copy keeps the session alive until the export ends, even if the caller lets go of
    // it. The session must already be owned by a shared_ptr, otherwise shared_from_this throws.
    std::shared_ptr<AssetExportSession> self = shared_from_this();
    Dispatch::global([self, progress = std::move(progress), completion = std::move(completion)] {
        // Starts below zero so that 0 percent can be reported. It and progress are captured by
        // reference below, which holds because exportSynchronously returns before they go away.
        int shown = -1;
        const Status status = self->exportSynchronously([&shown, &progress](double fraction) {
            // Whole percents only, and 100 only with the end itself.
            const int percent = int(fraction * 100);
            if (percent <= shown || percent >= 100 || !progress)
                return;
            // Fractions of 0.251 and 0.257 both make 25, and only the first is sent, so the main
            // thread gets at most one call for each percent.
            shown = percent;
            Dispatch::main([progress, percent] { progress(percent); });
        });
        // The final 100 and the completion share one task, so the 100 comes directly before the
        // completion and is not sent for a failed or cancelled export.
        Dispatch::main([progress, completion, status] {
            if (status == Status::Completed && progress)
                progress(100);
            if (completion)
                completion(status);
        });
    });
}
