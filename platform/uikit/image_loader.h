// The one bounded picture decoder of the application, with its memory cache. Every picture that
// comes from outside the application package (downloads, messages, emoticon packs, the photo
// library) is decoded here; the shared web-image loader of the application (Luvo/Common/WebImage)
// fetches addresses and hands the files to it.
//
//   ImageLoader::imageWithContentsOfFileAsync(preview, path, ImageLoader::pixelsForPoints({50, 50}),
//                                             ImageLoader::kIconLimits, [preview](const ImagePtr& p) {
//                                                 preview->setImage(p);
//                                             });
//
// What a caller can count on:
// - The picture's size (and, for an animation, its frame count) is read from the header first:
//   a file past the limits is refused before a single pixel is decoded. An animation keeps only
//   as many frames as the limits allow for its frame size.
// - A picture larger than the size asked for (`fit`, pixels) is decoded scaled down to fit it,
//   its proportions kept; a smaller one keeps its size. An empty `fit` keeps the full size.
// - The asynchronous loads decode on the global queue, share one decode among the callers that
//   ask for the same key and size at once, and keep what they decoded in a cache bounded by
//   bytes (least recently used goes first), by key and size. A cached picture is handed over on
//   the next turn of the main queue, or in the call when the request asks for that.
//
// The decoders run on any thread; the asynchronous calls are made on the main thread and answer
// there, only while `owner` lives.
#pragma once

#include "platform/uikit/image.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

// The frames of an animated picture and how long each shows.
struct ImageAnimation {
    std::vector<ImagePtr> frames;
    std::vector<qint64> delaysMs;
    qint64 durationMs = 0;
};
using ImageAnimationPtr = std::shared_ptr<const ImageAnimation>;

namespace ImageLoader {

struct Limits {
    // The encoded bytes.
    qint64 maxFileBytes = 16LL * 1024 * 1024;
    // One frame as its header declares it (an animation's frames are drawn on its whole screen).
    qint64 maxPixels = 4096LL * 4096;
    // An animation's frames, and their pixels in all as the header declares them.
    int maxFrames = 600;
    qint64 maxAnimationPixels = 32LL * 1024 * 1024;
};
// Photos, posters and other pictures of a screen's size.
inline constexpr Limits kPictureLimits{};
// Icons, previews and other small pictures.
inline constexpr Limits kIconLimits{4LL * 1024 * 1024, 1024LL * 1024, 1, 1024LL * 1024};
// Emoticons and other small animations: up to 200 frames of at most 640 x 640, 8 M pixels in all
// (a GIF decodes at some 15 M pixels a second: half a second of a worker at most).
inline constexpr Limits kStickerLimits{2LL * 1024 * 1024, 640LL * 640, 200, 8LL * 1024 * 1024};
// Photos of the device's own library: camera photos reach 8192 pixels a side (a JPEG decodes scaled
// down while it is read).
inline constexpr Limits kPhotoLimits{64LL * 1024 * 1024, 8192LL * 8192, 1, 8192LL * 8192};

// The screen's pixels per point.
inline constexpr qreal kScreenScale = 2;
// The pixels that fill `points` on the screen.
QSize pixelsForPoints(const QSizeF& points);
// The size `source` takes to fit in `fit` with its proportions (never larger than it is; an
// empty `fit` keeps it).
QSize fittedSize(const QSize& source, const QSize& fit);

// The size in pixels the file's header declares (upright, as shown); invalid when the file is
// missing, past the limits' bytes or not a picture. Decodes nothing.
QSize sizeOfFile(const QString& path, const Limits& limits = kPictureLimits);

// A still picture (an animation's first frame), bounded and scaled to `fit`; nullptr when the
// bytes are missing, refused or not a picture. A file named "...@2x" has the scale 2.
ImagePtr decodeFile(const QString& path, const QSize& fit = {}, const Limits& limits = kPictureLimits);
ImagePtr decodeData(const QByteArray& data, const QSize& fit = {}, const Limits& limits = kPictureLimits);
// The frames of an animated picture (a still one gives one frame), bounded and each scaled to
// `fit`; nullptr when refused or not a picture. Delays under 20 ms play as 100 ms, as browsers do.
ImageAnimationPtr decodeAnimationFile(const QString& path, const QSize& fit = {},
                                      const Limits& limits = kPictureLimits);
ImageAnimationPtr decodeAnimationData(const QByteArray& data, const QSize& fit = {},
                                      const Limits& limits = kPictureLimits);

// Where an asynchronous load gets its file: run on the global queue (or, for a download, on the
// downloads' workers), it answers the local path (a null text when there is none). `key` names the picture in the cache (its address or path).
struct Request {
    QString key;
    std::function<QString()> file;
    QSize fit;
    Limits limits = kPictureLimits;
    // The host (`name:port`) `file` downloads from: it then runs on the downloads' workers
    // (dispatchDownload), and only the decoding on the global queue. Empty: a local file.
    QString host;
    // A cached picture is handed over in the call (a view shown again shows it at once); otherwise
    // on the next turn of the main queue, like any other answer.
    bool cachedInTheCall = false;
};
// The request for a file on the device (known in the cache by its path, size and time).
Request fileRequest(const QString& path, const QSize& fit, const Limits& limits);
void loadImage(QObject* owner, const Request& request, std::function<void(const ImagePtr&)> done);
void loadAnimation(QObject* owner, const Request& request, std::function<void(const ImageAnimationPtr&)> done);
// The same for a file already on the device.
void imageWithContentsOfFileAsync(QObject* owner, const QString& path, const QSize& fit, const Limits& limits,
                                  std::function<void(const ImagePtr&)> done);
void animationWithContentsOfFileAsync(QObject* owner, const QString& path, const QSize& fit, const Limits& limits,
                                      std::function<void(const ImageAnimationPtr&)> done);

// The cache: what it holds in bytes, its bound (kDefaultCacheBytes unless set), and emptying it.
inline constexpr qint64 kDefaultCacheBytes = 48LL * 1024 * 1024;
qint64 cacheCost();
void setCacheLimit(qint64 bytes);
void clearCache();
// Pictures decoded since the start (tests and benches count the work a screen caused).
quint64 decodeCount();

} // namespace ImageLoader
