#include "Luvo/Common/WebImage.h"

#include "platform/dispatch.h"
#include "platform/dispatch_download.h"
#include "platform/startup_timing.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"

#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <atomic>

namespace {

WebImage::Source& replacedSource()
{
    static WebImage::Source source;
    return source;
}

QByteArray requestKey(int state)
{
    return QByteArray("luvo.webImage.") + QByteArray::number(state);
}

// Each call gets a number; a view keeps the number of its latest call under its key.
quint64 nextRequest()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

WebImage::Source currentSource()
{
    WebImage::Source source = replacedSource();
    if (!source)
        source = [](const QString& address) { return DownloadCache::pictures().download(address); };
    return source;
}

// The host an address downloads from, for the downloads' limit per host; empty for no address.
QString hostOf(const QString& url)
{
    const QUrl address(url);
    if (address.host().isEmpty())
        return {};
    return address.host().toLower() + u':' +
           QString::number(address.port(address.scheme() == QLatin1String("https") ? 443 : 80));
}

// A picture of an address: downloaded on the downloads' workers, decoded on the global queue.
ImageLoader::Request pictureRequest(const WebImage::Source& source, const QString& url, const QSize& fit,
                                    const ImageLoader::Limits& limits)
{
    ImageLoader::Request picture;
    picture.key = url;
    picture.file = [source, url] { return source(url); };
    picture.fit = fit;
    picture.limits = limits;
    picture.host = hostOf(url);
    return picture;
}

ImageLoader::Limits limitsOf(qint64 maxPixels)
{
    ImageLoader::Limits limits;
    limits.maxFileBytes = WebImage::kMaxFileBytes;
    limits.maxPixels = maxPixels;
    return limits;
}

// The pixels `target` shows: its size on the screen, or no bound while it has no size yet.
QSize shownPixels(const QObject* target)
{
    const auto* widget = qobject_cast<const QWidget*>(target);
    return widget ? ImageLoader::pixelsForPoints(QSizeF(widget->size())) : QSize();
}

// Starts the load for `target` under `key`; `apply` puts the picture in when it is still wanted.
void load(QObject* target, const QByteArray& key, const QString& url, std::function<void(const ImagePtr&)> apply)
{
    const quint64 request = nextRequest();
    target->setProperty(key.constData(), request);
    if (url.isEmpty())
        return;
    const WebImage::Source source = currentSource();
    QPointer<QObject> guard(target);
    ImageLoader::Request picture = pictureRequest(source, url, shownPixels(target), limitsOf(WebImage::kMaxPixels));
    // A view shown again (a table row reused) shows a picture still in memory at once.
    picture.cachedInTheCall = true;
    ImageLoader::loadImage(target, picture, [guard, key, request, apply = std::move(apply)](const ImagePtr& image) {
        if (image && guard && guard->property(key.constData()).toULongLong() == request) {
            apply(image);
            StartupTiming::mark("first picture shown");
        }
    });
}

} // namespace

namespace WebImage {

void setImageWithURL(ImageView* view, const QString& url, const ImagePtr& placeholder)
{
    view->setImage(placeholder);
    load(view, requestKey(ControlStateNormal), url, [view](const ImagePtr& image) { view->setImage(image); });
}

void setImageWithURL(Button* button, const QString& url, const ImagePtr& placeholder, int state)
{
    button->setImageForState(placeholder, state);
    load(button, requestKey(state), url,
         [button, state](const ImagePtr& image) { button->setImageForState(image, state); });
}

void setImageWithURLCompleted(Button* button, const QString& url, const ImagePtr& placeholder,
                              std::function<void(const ImagePtr&)> completed)
{
    button->setImageForState(placeholder, ControlStateNormal);
    load(button, requestKey(ControlStateNormal), url,
         [button, completed = std::move(completed)](const ImagePtr& image) {
             button->setImageForState(image, ControlStateNormal);
             if (completed)
                 completed(image);
         });
}

void dataWithURLAsync(QObject* owner, const QString& url, qint64 maxBytes, std::function<void(const QByteArray&)> done)
{
    const WebImage::Source source = currentSource();
    QPointer<QObject> guard(owner);
    auto fetch = [guard, url, maxBytes, source, done = std::move(done)] {
        QByteArray data;
        QFile file(url.isEmpty() ? QString() : source(url));
        if (file.open(QIODevice::ReadOnly) && file.size() <= maxBytes)
            data = file.read(maxBytes);
        Dispatch::main([guard, data, done] {
            if (guard)
                done(data);
        });
    };
    const QString host = hostOf(url);
    if (host.isEmpty())
        Dispatch::global(std::move(fetch));
    else
        dispatchDownload(host, std::move(fetch));
}

void imageWithURLAsync(QObject* owner, const QString& url, const QSize& fit, const ImageLoader::Limits& limits,
                       std::function<void(const ImagePtr&)> done)
{
    if (url.isEmpty()) {
        Dispatch::main(owner, [done = std::move(done)] { done(nullptr); });
        return;
    }
    const WebImage::Source source = currentSource();
    ImageLoader::loadImage(owner, pictureRequest(source, url, fit, limits), std::move(done));
}

void animationWithURLAsync(QObject* owner, const QString& url, const QSize& fit, const ImageLoader::Limits& limits,
                           std::function<void(const ImageAnimationPtr&)> done)
{
    if (url.isEmpty()) {
        Dispatch::main(owner, [done = std::move(done)] { done(nullptr); });
        return;
    }
    const WebImage::Source source = currentSource();
    ImageLoader::loadAnimation(owner, pictureRequest(source, url, fit, limits), std::move(done));
}

void cancelCurrentImageLoad(QObject* view)
{
    for (const QByteArray& name : view->dynamicPropertyNames())
        if (name.startsWith("luvo.webImage."))
            view->setProperty(name.constData(), nextRequest());
}

void imageWithContentsOfFileAsync(QObject* owner, const QString& path, std::function<void(const ImagePtr&)> done,
                                  qint64 maxPixels)
{
    if (path.isEmpty()) {
        Dispatch::main(owner, [done = std::move(done)] { done(nullptr); });
        return;
    }
    ImageLoader::imageWithContentsOfFileAsync(owner, path, QSize(), limitsOf(maxPixels), std::move(done));
}

void setSource(Source source)
{
    replacedSource() = std::move(source);
    // Pictures decoded from the old source's files are not the new one's.
    ImageLoader::clearCache();
}

} // namespace WebImage
