/*
 * Decodes pictures under limits and shares the results through a memory cache. An asynchronous
 * load looks in the cache, then joins a load under way for the same key or starts one: a worker
 * gets the path, decodes the file, stores the result and hops to the main thread, which answers
 * the waiting callers. Stills and animations pass the same header check before any pixel is read.
 * The cache has a mutex, since workers write to it; the table of waiting callers has none and
 * belongs to the main thread.
 */
#include "platform/uikit/image_loader.h"

#include "platform/dispatch.h"
#include "platform/dispatch_download.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>

namespace {

// Browsers and the platform treat tiny GIF delays as a tenth of a second.
constexpr qint64 kShortestDelayMs = 20;
constexpr qint64 kDefaultDelayMs = 100;

// Atomic because workers add to it at the same time. A still adds one even when its read fails, an
// animation frame only when it decodes.
std::atomic<quint64> g_decodes{0};

// The formats pictures from outside may have; anything else (vector or multi-page formats whose
// cost the header does not tell) is refused.
bool isAcceptedFormat(const QByteArray& format)
{
    static const QByteArray accepted[] = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    return std::find(std::begin(accepted), std::end(accepted), format.toLower()) != std::end(accepted);
}

// A GIF decoder draws every frame on the whole logical screen its header names, whatever the
// frames' own sizes: that screen is what decoding costs. Invalid for any other format.
QSize gifScreenOf(QIODevice* device)
{
    const QByteArray head = device->peek(10);
    if (head.size() < 10 || !head.startsWith("GIF8"))
        return {};
    // Bytes 6 and 7 hold the width, 8 and 9 the height, low byte first: 0x40 0x01 is 64 + 256 =
    // 320. Without quint8 a byte of 0x80 or more could turn negative and spoil the result.
    const auto le16 = [&head](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
    return QSize(le16(6), le16(8));
}

qint64 pixelsOf(const QSize& size)
{
    // Widened before the product, which for a 65535 x 65535 screen is past what an int holds.
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// A reader on `device` that has passed the header checks, or why not.
struct CheckedReader {
    // Null means refused. The reader does not own its device, which must outlive it.
    std::unique_ptr<QImageReader> reader;
    QSize frame; // what one frame costs to decode (a GIF's screen, else the picture)
    int frames = 1;
};

CheckedReader checkedReader(QIODevice* device, const ImageLoader::Limits& limits)
{
    CheckedReader checked;
    const QByteArray format = QImageReader::imageFormat(device);
    if (!isAcceptedFormat(format))
        return checked;
    auto reader = std::make_unique<QImageReader>(device, format);
    // The pixels stay as stored and the turn travels with the Image; if the reader turned them
    // too, uprightBitmap would turn them twice.
    reader->setAutoTransform(false);
    // Qt's own ceiling, in MB, kept no higher than ours.
    reader->setAllocationLimit(int(std::max<qint64>(1, limits.maxPixels * 4 / (1024 * 1024) + 1)));
    const QSize declared = reader->size();
    if (!declared.isValid() || declared.isEmpty())
        return checked;
    const QSize screen = gifScreenOf(device);
    // A picture declared as 10 x 10 on a 5000 x 5000 screen counts as 25,000,000 pixels and is
    // refused under the default bound of 16,777,216.
    const QSize frame = screen.isValid() ? declared.expandedTo(screen) : declared;
    if (frame.isEmpty() || pixelsOf(frame) > limits.maxPixels)
        return checked;
    checked.frame = frame;
    checked.frames = std::max(1, reader->imageCount());
    checked.reader = std::move(reader);
    return checked;
}

QImageIOHandler::Transformations turnOf(const QImageReader& reader)
{
    return reader.transformation();
}

// `fit` for the stored bitmap: a box for the upright picture turns with it.
QSize storedFit(const QSize& fit, QImageIOHandler::Transformations turn)
{
    // For a quarter turn a box of 100 x 50 becomes 50 x 100, to be compared with the stored sides.
    return (turn & QImageIOHandler::TransformationRotate90) ? fit.transposed() : fit;
}

QImage scaledToFit(const QImage& image, const QSize& fit)
{
    const QSize target = ImageLoader::fittedSize(image.size(), fit);
    if (image.isNull() || target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

qreal scaleOfName(const QString& path)
{
    return QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")) ? 2 : 1;
}

ImagePtr decodeStill(QIODevice* device, const QSize& fit, const ImageLoader::Limits& limits, qreal scale)
{
    CheckedReader checked = checkedReader(device, limits);
    if (!checked.reader)
        return nullptr;
    QImageReader& reader = *checked.reader;
    const QImageIOHandler::Transformations turn = turnOf(reader);
    const QSize box = storedFit(fit, turn);
    const QSize declared = reader.size();
    const QSize target = ImageLoader::fittedSize(declared, box);
    // Readers that scale while decoding (JPEG) never hold the whole picture.
    if (target != declared && !checked.frame.isEmpty() && declared == checked.frame)
        reader.setScaledSize(target);
    QImage bitmap = reader.read();
    ++g_decodes;
    if (bitmap.isNull())
        return nullptr;
    // Does the work for a GIF whose screen is larger than its declared size, which the reader was
    // not asked to scale. A bitmap that already fits is left alone.
    bitmap = scaledToFit(bitmap, box);
    // A scaled-down picture is shown at its new size: its points follow its pixels.
    const qreal shownScale = bitmap.size() == declared ? scale : 1;
    return Image::create(std::move(bitmap), shownScale, turn);
}

ImageAnimationPtr decodeFrames(QIODevice* device, const QSize& fit, const ImageLoader::Limits& limits)
{
    CheckedReader checked = checkedReader(device, limits);
    if (!checked.reader)
        return nullptr;
    QImageReader& reader = *checked.reader;
    // Frame count times frame size, bounded before the first frame: only the frames the limits
    // pay for are read.
    const qint64 perFrame = std::max<qint64>(1, pixelsOf(checked.frame));
    // Under kStickerLimits a 640 x 640 frame costs 409,600 pixels, and 8,388,608 / 409,600 allows
    // 20 frames, not 200. A frame dearer than the whole allowance gives 0, and the picture is
    // refused.
    const qint64 affordable = std::min<qint64>(limits.maxFrames, limits.maxAnimationPixels / perFrame);
    const int wanted = int(std::min<qint64>(checked.frames, affordable));
    if (wanted < 1)
        return nullptr;
    auto animation = std::make_shared<ImageAnimation>();
    const QSize screen = checked.frame;
    while (int(animation->frames.size()) < wanted) {
        // Each frame's own size may grow the screen it is drawn on.
        if (const QSize next = reader.size(); next.isValid() && pixelsOf(next.expandedTo(screen)) > pixelsOf(screen))
            break;
        const QImage frame = reader.read();
        // A damaged tail ends the animation but keeps the frames before it.
        if (frame.isNull())
            break;
        ++g_decodes;
        // Asked after read(), this is the wait that follows the frame just read. 10 ms becomes
        // 100, exactly 20 is kept, and the 0 of a still picture becomes 100 too.
        qint64 delay = reader.nextImageDelay();
        if (delay < kShortestDelayMs)
            delay = kDefaultDelayMs;
        animation->frames.push_back(Image::create(scaledToFit(frame, fit)));
        animation->delaysMs.push_back(delay);
        animation->durationMs += delay;
    }
    if (animation->frames.empty())
        return nullptr;
    return animation;
}

bool openBounded(QFile& file, const ImageLoader::Limits& limits)
{
    return !file.fileName().isEmpty() && file.open(QIODevice::ReadOnly) && file.size() <= limits.maxFileBytes;
}

// ---- The cache ---------------------------------------------------------------------------------

struct CacheEntry {
    QString key;
    // One of the two pointers is set, by the kind of load; the other stays null.
    ImagePtr image;
    ImageAnimationPtr animation;
    qint64 cost = 0;
};

qint64 costOf(const ImagePtr& image)
{
    return image ? qint64(image->bitmap().sizeInBytes()) : 0;
}

qint64 costOf(const ImageAnimationPtr& animation)
{
    qint64 cost = 0;
    if (animation)
        for (const ImagePtr& frame : animation->frames)
            cost += costOf(frame);
    return cost;
}

// Keeps decoded pictures in a list ordered by use, with a hash from key to list position. The hash
// relies on list iterators surviving splices and the removal of other entries. Between calls each
// entry has one place in the hash, and cost_ is the sum of the entries' costs and at most limit_.
class Cache {
public:
    static Cache& shared()
    {
        // Never destroyed: a decode still running on a worker at exit inserts into it after the
        // statics have gone.
        static Cache* const cache = new Cache;
        return *cache;
    }

    template <typename Ptr, typename Pick>
    Ptr find(const QString& key, Pick pick)
    {
        std::lock_guard lock(mutex_);
        const auto found = index_.constFind(key);
        if (found == index_.constEnd())
            return nullptr;
        // A hit becomes the most recent entry. The pointer is copied out under the lock, so an
        // eviction right after cannot free the picture the caller received.
        entries_.splice(entries_.begin(), entries_, found.value());
        return pick(*found.value());
    }

    void insert(CacheEntry entry)
    {
        std::lock_guard lock(mutex_);
        if (entry.cost <= 0 || entry.cost > limit_)
            return; // larger than the whole cache: shown, never kept
        // A picture stored again under its key replaces the old one, so the bytes are not counted
        // twice.
        removeLocked(entry.key);
        cost_ += entry.cost;
        entries_.push_front(std::move(entry));
        index_.insert(entries_.front().key, entries_.begin());
        // With a limit of 48, a 30 at the back, a 15 and a new 10, the total of 55 drops to 25 in
        // one step. The new entry is in front and fits alone, so it is not evicted.
        while (cost_ > limit_ && !entries_.empty())
            removeLocked(entries_.back().key);
    }

    qint64 cost()
    {
        std::lock_guard lock(mutex_);
        return cost_;
    }

    void setLimit(qint64 bytes)
    {
        std::lock_guard lock(mutex_);
        // A smaller limit evicts at once; zero or less empties the cache and keeps new pictures
        // out.
        limit_ = std::max<qint64>(0, bytes);
        while (cost_ > limit_ && !entries_.empty())
            removeLocked(entries_.back().key);
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
        index_.clear();
        cost_ = 0;
    }

private:
    // The caller holds mutex_, which is not recursive, so this must not lock it. key may refer to
    // the entry's own text, as in the evictions above, and then dies with the list entry; the hash
    // entry is therefore erased by iterator, not by key.
    void removeLocked(const QString& key)
    {
        const auto found = index_.find(key);
        if (found == index_.end())
            return;
        cost_ -= found.value()->cost;
        entries_.erase(found.value());
        index_.erase(found);
    }

    std::mutex mutex_;              // guards everything below
    std::list<CacheEntry> entries_; // most recently used first
    QHash<QString, std::list<CacheEntry>::iterator> index_;
    qint64 cost_ = 0;
    qint64 limit_ = ImageLoader::kDefaultCacheBytes;
};

QString cacheKey(const ImageLoader::Request& request, bool animated)
{
    // An animation under kStickerLimits gives "a|100x100|409600|200|" and then the request's key.
    // That key goes in last, because a percent sequence in it, common in addresses, could be taken
    // as a marker by a later arg().
    return QStringLiteral("%1|%2x%3|%4|%5|%6")
        .arg(animated ? QLatin1Char('a') : QLatin1Char('s'))
        .arg(request.fit.width())
        .arg(request.fit.height())
        .arg(request.limits.maxPixels)
        .arg(request.limits.maxFrames)
        .arg(request.key);
}

// Loads under way, by cache key, with everyone waiting for each. Main thread only.
template <typename Ptr>
struct Waiter {
    // Becomes null when the owner is destroyed, and the answer is then dropped.
    QPointer<QObject> owner;
    std::function<void(const Ptr&)> done;
};

template <typename Ptr>
QHash<QString, std::vector<Waiter<Ptr>>>& pending()
{
    static QHash<QString, std::vector<Waiter<Ptr>>> loads;
    return loads;
}

// Answers from the cache, joins a load under way, or starts one. Must run on the main thread,
// where pending() is used.
template <typename Ptr, typename Decode>
void loadShared(QObject* owner, const ImageLoader::Request& request, bool animated, Decode decode,
                std::function<void(const Ptr&)> done)
{
    const QString key = cacheKey(request, animated);
    if (Ptr hit = Cache::shared().find<Ptr>(key, [](const CacheEntry& entry) {
            if constexpr (std::is_same_v<Ptr, ImagePtr>)
                return entry.image;
            else
                return entry.animation;
        })) {
        // Here done runs before the load call returns, so the caller must be ready for it.
        if (request.cachedInTheCall)
            done(hit);
        else
            Dispatch::main(owner, [hit, done = std::move(done)] { done(hit); });
        return;
    }
    auto& loads = pending<Ptr>();
    auto found = loads.find(key);
    const bool started = found != loads.end();
    // The entry stays from here until the answer is delivered; later callers for the key add
    // themselves and start nothing.
    if (!started)
        found = loads.insert(key, {});
    found.value().push_back({QPointer<QObject>(owner), std::move(done)});
    if (started)
        return;
    // Runs on a worker, possibly after this call has returned, so it captures copies. An empty
    // path or a failed decode gives a null result, which is not cached but still reaches the
    // waiters.
    const auto decodeFile = [key, request, decode](const QString& path) {
        Ptr result = path.isEmpty() ? nullptr : decode(path, request.fit, request.limits);
        if (result) {
            CacheEntry entry{key, nullptr, nullptr, costOf(result)};
            if constexpr (std::is_same_v<Ptr, ImagePtr>)
                entry.image = result;
            else
                entry.animation = result;
            Cache::shared().insert(std::move(entry));
        }
        // The cache is filled before this hop, so once the pending entry is gone a new request can
        // find the picture there. take() removes the entry before the callbacks run, so one of
        // them may ask for the same key again without changing the list being walked.
        Dispatch::main([key, result] {
            const std::vector<Waiter<Ptr>> waiters = pending<Ptr>().take(key);
            for (const Waiter<Ptr>& waiter : waiters)
                if (waiter.owner)
                    waiter.done(result);
        });
    };
    if (request.host.isEmpty()) {
        Dispatch::global([request, decodeFile] { decodeFile(request.file ? request.file() : QString()); });
        return;
    }
    // The transfer waits on its host alone; the decoding takes a global worker only once the file is here.
    dispatchDownload(request.host, [request, decodeFile] {
        const QString path = request.file ? request.file() : QString();
        Dispatch::global([decodeFile, path] { decodeFile(path); });
    });
}

// A file is known in the cache by its path and its state: a file replaced in place (a pack
// downloaded again) is decoded again.
QString fileKey(const QString& path)
{
    // A changed size or time gives a new key; the picture under the old one stays until it is
    // evicted.
    const QFileInfo info(path);
    return QStringLiteral("file:%1|%2|%3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

namespace ImageLoader {

QSize pixelsForPoints(const QSizeF& points)
{
    // An empty size gives an invalid one, which as a fit means full size. Fractions round up: 10.3
    // points are 20.6 pixels and become 21.
    if (points.isEmpty())
        return {};
    return QSize(int(std::ceil(points.width() * kScreenScale)), int(std::ceil(points.height() * kScreenScale)));
}

QSize fittedSize(const QSize& source, const QSize& fit)
{
    if (source.isEmpty() || fit.isEmpty() || (source.width() <= fit.width() && source.height() <= fit.height()))
        return source;
    // 400 x 200 into 100 x 100 takes the smaller factor, 0.25, and gives 100 x 50. A thin 1000 x 1
    // would round to a height of 0, so each side is at least 1.
    const double s = std::min(double(fit.width()) / source.width(), double(fit.height()) / source.height());
    return QSize(std::max(1, int(std::lround(source.width() * s))), std::max(1, int(std::lround(source.height() * s))));
}

QSize sizeOfFile(const QString& path, const Limits& limits)
{
    QFile file(path);
    if (!openBounded(file, limits))
        return {};
    const QByteArray format = QImageReader::imageFormat(&file);
    if (!isAcceptedFormat(format))
        return {};
    QImageReader reader(&file, format);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    // For a GIF the screen is the answer. Of the limits only maxFileBytes applies here, so the
    // size may be one that a decode would refuse.
    if (const QSize screen = gifScreenOf(&file); screen.isValid() && !screen.isEmpty())
        size = screen;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

ImagePtr decodeFile(const QString& path, const QSize& fit, const Limits& limits)
{
    QFile file(path);
    if (!openBounded(file, limits))
        return nullptr;
    return decodeStill(&file, fit, limits, scaleOfName(path));
}

ImagePtr decodeData(const QByteArray& data, const QSize& fit, const Limits& limits)
{
    if (data.isEmpty() || data.size() > limits.maxFileBytes)
        return nullptr;
    QBuffer buffer;
    // setData must come before open(), as QBuffer ignores it once open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decodeStill(&buffer, fit, limits, 1);
}

ImageAnimationPtr decodeAnimationFile(const QString& path, const QSize& fit, const Limits& limits)
{
    QFile file(path);
    if (!openBounded(file, limits))
        return nullptr;
    // The frames have the scale 1 even when the name ends in "@2x", which only the still decoder
    // heeds.
    return decodeFrames(&file, fit, limits);
}

ImageAnimationPtr decodeAnimationData(const QByteArray& data, const QSize& fit, const Limits& limits)
{
    if (data.isEmpty() || data.size() > limits.maxFileBytes)
        return nullptr;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decodeFrames(&buffer, fit, limits);
}

void loadImage(QObject* owner, const Request& request, std::function<void(const ImagePtr&)> done)
{
    loadShared<ImagePtr>(
        owner, request, false,
        [](const QString& path, const QSize& fit, const Limits& limits) { return decodeFile(path, fit, limits); },
        std::move(done));
}

// Its keys differ from those of stills, so one file can be in the cache both as a still and as an
// animation.
void loadAnimation(QObject* owner, const Request& request, std::function<void(const ImageAnimationPtr&)> done)
{
    loadShared<ImageAnimationPtr>(
        owner, request, true,
        [](const QString& path, const QSize& fit, const Limits& limits) {
            return decodeAnimationFile(path, fit, limits);
        },
        std::move(done));
}

Request fileRequest(const QString& path, const QSize& fit, const Limits& limits)
{
    Request request;
    // Looks up the file's size and time now, on the calling thread, before a load starts.
    request.key = fileKey(path);
    request.file = [path] { return path; };
    request.fit = fit;
    request.limits = limits;
    return request;
}

void imageWithContentsOfFileAsync(QObject* owner, const QString& path, const QSize& fit, const Limits& limits,
                                  std::function<void(const ImagePtr&)> done)
{
    loadImage(owner, fileRequest(path, fit, limits), std::move(done));
}

void animationWithContentsOfFileAsync(QObject* owner, const QString& path, const QSize& fit, const Limits& limits,
                                      std::function<void(const ImageAnimationPtr&)> done)
{
    loadAnimation(owner, fileRequest(path, fit, limits), std::move(done));
}

qint64 cacheCost()
{
    return Cache::shared().cost();
}

void setCacheLimit(qint64 bytes)
{
    Cache::shared().setLimit(bytes);
}

void clearCache()
{
    // Pictures already handed out live on with their holders, and a load under way can still add
    // its result afterwards.
    Cache::shared().clear();
}

quint64 decodeCount()
{
    return g_decodes.load();
}

} // namespace ImageLoader
