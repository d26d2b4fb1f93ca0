// Downloads on workers of their own, beside the global queue of platform/dispatch.h: a transfer
// holds its worker for as long as its host takes (up to the transfer's time-out), so slow hosts
// must not hold the global queue's workers, which decoding, sound, the export and the file queues
// share; and one slow host must leave room for the others.
//
//   dispatchDownload(QStringLiteral("pictures.example:80"), [url] {
//       const QString path = DownloadCache::pictures().download(url); // the transfer
//       Dispatch::global([path] { decode(path); });                   // the rest: global queue
//   });
//
// Kept out of dispatch.h, which most files include.
#pragma once

#include <QString>

#include <functional>

// At most this many transfers at once, and this many of one host; the last few workers are kept
// for hosts with no transfer under way. The others wait, hosts taking turns.
inline constexpr int kDownloadWorkers = 16;
inline constexpr int kDownloadsPerHost = 6;
inline constexpr int kDownloadsKeptForOtherHosts = 4;

// Runs the download `fn` from `host` ("name:port") on the downloads' workers. It counts as global
// work for Dispatch::waitForGlobal and the tests' idle waits. Any thread.
void dispatchDownload(const QString& host, std::function<void()> fn);
