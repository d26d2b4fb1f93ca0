// SQLite's write-ahead log (`<database>-wal`), read by its documented file format before the
// database is opened. SQLite itself ends a log at its first frame that does not read (a checksum
// that does not match, another generation's salt, page number 0) and silently drops that frame and
// every one after it. What it drops is damage only when a commit is among it: frames after the last
// commit are a transaction that never finished (one killed after it spilled pages to the log, or
// the last commit torn by a power loss), and dropping them is what SQLite is meant to do.
//
// The state database commits with a sync of the log (synchronous=FULL), so a power loss can tear
// only the commit in flight, which no one was told of: the frames up to the first commit frame at or
// after the bad frame are that commit's own. A commit frame of the log's generation after that one
// was written after a commit the disk had confirmed, so it was acknowledged and would be lost.
// A header that does not read drops the whole log; SQLite writes and syncs it before the first frame
// of a generation, so a commit after it is damage too. (The store folds the log at every start, so
// a log never holds frames of a run before the last power loss behind this run's commits.)
//
//   const WriteAheadLogReading log = readWriteAheadLog(database + "-wal");
//   if (!log.damage.isEmpty()) ...refuse the start, naming it...
//
// The format: a 32-byte header (magic 0x377f0682 or 0x377f0683, format 3007000, page size, checkpoint
// sequence, two salts, two checksums over the first 24 bytes), then frames of a 24-byte header (page
// number, the database's size in pages after a commit or 0, the two salts, two checksums) and one
// page. Every number is big-endian; the checksums run on over the header and each frame's first 8
// bytes and page, reading 32-bit words big-endian when the magic's lowest bit is set, else
// little-endian.
#pragma once

#include <QString>

namespace luvo::devserver {

struct WriteAheadLogReading {
    // What is wrong with the log: empty when it is whole, absent, empty or only ends in a
    // transaction that never committed; else a sentence naming the file and the frame.
    QString damage;
    // The commits SQLite reads from it (the frames before its end that close a transaction).
    qint64 commits = 0;
};

// Reads the log at `path`; never writes.
WriteAheadLogReading readWriteAheadLog(const QString& path);

} // namespace luvo::devserver
