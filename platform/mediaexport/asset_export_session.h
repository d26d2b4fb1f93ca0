// The platform's film export: a film re-encoded into an MPEG-4 file for the network at a preset
// quality (H.264 pictures through libx264, AAC sound, the index before the media data), with its
// progress and an end that is either completed, failed or cancelled. Whatever the film's codecs,
// the file it writes holds only what every MP4 player reads.
//
//   auto session = std::make_shared<AssetExportSession>(picked, cachesFile);
//   session->exportAsynchronously([](int percent) { ... },               // main queue
//                                 [session](AssetExportSession::Status s) { ... }); // main queue
//   session->cancel(); // from any thread; the end then says Cancelled
//
// `exportSynchronously` runs the same export on the caller's thread (the asynchronous form runs
// it on the global queue). On any end but Completed no file is left at the destination.
#pragma once

#include "platform/filmreader/film_reader.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
public:
    enum class Status { Waiting, Exporting, Completed, Failed, Cancelled };

    // What a preset makes of a film: the picture fitted inside maxSize (turned to the picture's own
    // orientation, never enlarged), H.264 at constant quality `crf` under a ceiling of
    // maxVideoBitRate, AAC at audioBitRate per channel (at most two channels, 44.1 kHz).
    struct Preset {
        QSize maxSize;
        int crf;
        int maxVideoBitRate;
        int audioBitRate;
        const char* x264Preset;
        const char* profile;
    };
    // The medium quality the news composer uploads at.
    static const Preset kMediumQuality;

    // The largest picture side read from a film (a bigger one is refused as damaged).
    static constexpr int kMaxPictureSide = FilmReader::kMaxPictureSide;

    AssetExportSession(QString source, QString destination, const Preset& preset = kMediumQuality);
    ~AssetExportSession();

    // Runs on the global queue. `progress` gets whole percents as they grow (100 only once the
    // file is complete, just before `completion` says Completed); both come on the main queue.
    void exportAsynchronously(std::function<void(int)> progress, std::function<void(Status)> completion);
    // Runs on this thread; `progress` (0 ... 1) is called on it too.
    Status exportSynchronously(const std::function<void(double)>& progress = {});
    // Stops the export at its next step; safe from any thread, and after the end.
    void cancel() { cancelled_ = true; }

    Status status() const { return status_; }
    // 0 ... 1.
    double progress() const { return progress_; }
    // Why the export failed; empty otherwise.
    QString error() const;

    // The picture size a preset makes of a film's picture: fitted, even sides.
    static QSize outputSize(const QSize& picture, const Preset& preset);

private:
    struct Run;
    void finishWithError(const QString& why);

    const QString source_;
    const QString destination_;
    const Preset preset_;
    std::atomic<Status> status_{Status::Waiting};
    std::atomic<double> progress_{0};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex errorMutex_;
    QString error_; // guarded by errorMutex_
};
