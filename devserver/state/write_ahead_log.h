// SQLite's write-ahead log (`<database>-wal`), read by its documented file format before the
// database is opened. SQLite itself ends a log at its first frame that does not read (a checksum
// that does not match, another generation's salt, page number 0) and silently drops that frame and
// every one after it. A frame that does not read while later frames of the same generation follow
// is damage, not an unfinished write: the writes after it were committed and would be lost.
//
//   const QString damage = writeAheadLogDamage(database + "-wal");
//   if (!damage.isEmpty()) ...refuse the start, naming it...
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

// What is wrong with the log at `path`: empty when it is whole, absent, empty or only ends in an
// unfinished frame; else a sentence naming the file and the frame. Reads the file; never writes.
QString writeAheadLogDamage(const QString& path);

} // namespace luvo::devserver
