// The shared download cache: one copy per URL in <caches>/DownloadCache, kept across restarts.
//
// Each call asks the server whether the copy is still current (If-None-Match / If-Modified-Since
// from the copy's validators); 304 keeps the copy, 200 replaces it, and a load that fails falls
// back to the copy. File names are the SHA-256 of the URL, so nothing of the URL's text reaches
// the file system. Any thread; writes of the same URL are serialised.
#pragma once

#include <QString>

class DownloadCache {
public:
    explicit DownloadCache(QString folder);
    // <caches>/DownloadCache of the current sandbox.
    static DownloadCache shared();

    // The local path of the current copy of `url`, or null when there is none.
    QString download(const QString& url) const;
    // Where the copy of `url` lives (whether or not it exists yet).
    QString pathForUrl(const QString& url) const;

    static constexpr qint64 kMaxDownloadBytes = 256 * 1024 * 1024;

private:
    QString metaPathForUrl(const QString& url) const;
    QString folder_;
};
