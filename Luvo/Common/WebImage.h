// Pictures from addresses, for image views and buttons: the one loader every screen uses for
// portraits, posters, room tiles, audience rows and gift pictures.
//
//   WebImage::setImageWithURL(posterView, room.poster_path_272, Image::imageNamed("default_poster"));
//   WebImage::setImageWithURL(headIconButton, user.portrait_path_128, Image::imageNamed("man"));
//
// What a caller can count on:
// - The placeholder shows at once (none: the view is emptied); the picture replaces it when it
//   has arrived. An empty address leaves the placeholder.
// - Downloading runs on the downloads' own workers, a few at once per host (platform/dispatch_download.h), so
//   a slow picture host holds up no other background work; decoding on the global queue; neither
//   on the main thread. Downloads go through the download cache's pictures (one copy per address
//   on disk, checked with the server on every load).
//   Decoding is the platform's picture loader's (platform/uikit/image_loader.h): the header is
//   checked before any pixel is decoded, the picture is scaled down to the pixels its view shows
//   (its size at the call; no bound while it has none), and what was decoded stays in the
//   loader's memory cache by address and size, so a picture on screen again shows at once.
// - A view answers only its latest call: a picture that arrives after the view was given another
//   address (a table cell reused for another row), or after the view went away, is dropped.
// - A picture whose file is larger than kMaxFileBytes, or that would decode to more than
//   kMaxPixels, is not shown; neither is one that cannot be read. The placeholder stays.
//
// Main thread only; the pictures land on the main thread.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"

#include <QString>

#include <functional>

namespace WebImage {

inline constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
inline constexpr qint64 kMaxPixels = 4096LL * 4096;

void setImageWithURL(ImageView* view, const QString& url, const ImagePtr& placeholder = {});
// The picture of `state` (the normal state unless said otherwise).
void setImageWithURL(Button* button, const QString& url, const ImagePtr& placeholder = {},
                     int state = ControlStateNormal);
// The same, `completed` hearing the picture once it is shown.
void setImageWithURLCompleted(Button* button, const QString& url, const ImagePtr& placeholder,
                              std::function<void(const ImagePtr& image)> completed);
// The bytes at an address (an animated picture, say) through the same cache, at most `maxBytes`:
// `done` hears them on the main thread while `owner` lives, or empty bytes when there are none.
void dataWithURLAsync(QObject* owner, const QString& url, qint64 maxBytes,
                      std::function<void(const QByteArray& data)> done);
// A picture at an address, scaled to `fit` (pixels; empty: its own size) within `limits`, through
// the same cache and loader: `done` hears it on the main thread while `owner` lives, or nullptr.
void imageWithURLAsync(QObject* owner, const QString& url, const QSize& fit, const ImageLoader::Limits& limits,
                       std::function<void(const ImagePtr&)> done);
// The frames of an animated picture (a GIF) at an address, the same way.
void animationWithURLAsync(QObject* owner, const QString& url, const QSize& fit, const ImageLoader::Limits& limits,
                           std::function<void(const ImageAnimationPtr&)> done);
// Forgets what `view` waits for: nothing still on its way lands in it.
void cancelCurrentImageLoad(QObject* view);

// A downloaded picture already on disk (a gift icon from the gift cache, a splash picture, ...),
// read with the same bounds on the global queue. `done` hears it on the main thread while `owner`
// lives, or nullptr when the file is missing, unreadable or past kMaxFileBytes or `maxPixels`.
void imageWithContentsOfFileAsync(QObject* owner, const QString& path, std::function<void(const ImagePtr&)> done,
                                  qint64 maxPixels = kMaxPixels);
// The bound for icons and other small pictures.
inline constexpr qint64 kMaxIconPixels = 1024LL * 1024;

// Where pictures come from: run on the global queue, it answers the local file of an address, or
// a null text when there is none. The shared download cache unless replaced; nullptr restores it.
using Source = std::function<QString(const QString& url)>;
void setSource(Source source);

} // namespace WebImage
