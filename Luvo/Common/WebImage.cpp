#include "Luvo/Common/WebImage.h"

#include "platform/dispatch.h"
#include "platform/startup_timing.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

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

// Global queue: the decoded picture of the file, or nothing.
ImagePtr readBounded(const QString& path, qint64 maxPixels = WebImage::kMaxPixels)
{
    if (path.isEmpty() || QFileInfo(path).size() > WebImage::kMaxFileBytes)
        return nullptr;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return nullptr;
    return Image::imageWithContentsOfFile(path);
}

// Starts the load for `target` under `key`; `apply` puts the picture in when it is still wanted.
void load(QObject* target, const QByteArray& key, const QString& url, std::function<void(const ImagePtr&)> apply)
{
    const quint64 request = nextRequest();
    target->setProperty(key.constData(), request);
    if (url.isEmpty())
        return;
    WebImage::Source source = replacedSource();
    if (!source)
        source = [](const QString& address) { return DownloadCache::pictures().download(address); };
    QPointer<QObject> guard(target);
    Dispatch::global([guard, key, url, request, source, apply = std::move(apply)] {
        ImagePtr image = readBounded(source(url));
        if (!image)
            return;
        Dispatch::main([guard, key, request, image, apply] {
            if (guard && guard->property(key.constData()).toULongLong() == request) {
                apply(image);
                StartupTiming::mark("first picture shown");
            }
        });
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
    WebImage::Source source = replacedSource();
    if (!source)
        source = [](const QString& address) { return DownloadCache::pictures().download(address); };
    QPointer<QObject> guard(owner);
    Dispatch::global([guard, url, maxBytes, source, done = std::move(done)] {
        QByteArray data;
        QFile file(url.isEmpty() ? QString() : source(url));
        if (file.open(QIODevice::ReadOnly) && file.size() <= maxBytes)
            data = file.read(maxBytes);
        Dispatch::main([guard, data, done] {
            if (guard)
                done(data);
        });
    });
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
    QPointer<QObject> guard(owner);
    Dispatch::global([guard, path, maxPixels, done = std::move(done)] {
        ImagePtr image = readBounded(path, maxPixels);
        Dispatch::main([guard, image, done] {
            if (guard)
                done(image);
        });
    });
}

void setSource(Source source)
{
    replacedSource() = std::move(source);
}

} // namespace WebImage
