// The shared download cache: one copy per URL in <caches>/DownloadCache, kept across restarts.
//
// Each call asks the server whether the copy is still current (If-None-Match / If-Modified-Since
// from the copy's validators); 304 keeps the copy, 200 replaces it, and a load that fails falls
// back to the copy. File names are the SHA-256 of the URL, so nothing of the URL's text reaches
// the file system. Any thread; writes of the same URL are serialised.
//
// Bounded: a reply longer than the cache's file limit is not kept (the call fails as without a
// copy), and once the folder holds more than its total limit the copies used least recently go
// (each download, current or refreshed, counts as a use) until it fits again.
#pragma once

#include <QString>

class DownloadCache {
public:
    explicit DownloadCache(QString folder, qint64 maxTotalBytes = kSharedMaxTotalBytes,
                           qint64 maxFileBytes = kMaxDownloadBytes);
    // <caches>/DownloadCache of the current sandbox: gift packages, script patches and the like.
    static DownloadCache shared();
    // The same folder and total, with the file limit of a picture.
    static DownloadCache pictures();

    // The local path of the current copy of `url`, or null when there is none.
    QString download(const QString& url) const;
    // Where the copy of `url` lives (whether or not it exists yet).
    QString pathForUrl(const QString& url) const;

    static constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
    static constexpr qint64 kSharedMaxTotalBytes = 256 * 1024 * 1024;

private:
    QString metaPathForUrl(const QString& url) const;
    // Marks the copy at `dataPath` as just used.
    void touch(const QString& dataPath) const;
    // Removes the least recently used copies (never `keep`) until the folder fits its total.
    void evict(const QString& keep) const;

    QString folder_;
    qint64 maxTotalBytes_;
    qint64 maxFileBytes_;
};
