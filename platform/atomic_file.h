// Whole-file writes that either land completely or leave the old file untouched.
#pragma once

#include <QByteArray>
#include <QString>

// Writes `data` to a temporary file beside `path`, flushes it and renames it over `path`. Creates
// the folder when missing. With `privateToUser` the file is readable and writable by its owner
// only (mode 0600) from the moment it exists. Returns false (and leaves `path` as it was) on error.
bool writeFileAtomically(const QString& path, const QByteArray& data, bool privateToUser = false);

// Removes what interrupted writes (a process killed mid-write) left under `root`, walking every
// folder below it: temporary files of writeFileAtomically ("<name>.tmp.<pid>.<n>") whose writer
// is no longer running, and partial downloads ("<name>.part") and unpacking leftovers (files and
// folders named ".<...>.unpacking", ".<...>.zip", "<...>.unpacking", "<...>.partial-<x>") last
// changed before `before`: what this run writes is newer. Links are not followed. Returns how
// many entries went. Any thread; meant once at start-up, on the global queue.
int removeStaleTemporaries(const QString& root, qint64 beforeMsSinceEpoch);
// The same on the global queue, for what was left before this call (the file system's clock).
void removeStaleTemporariesInBackground(const QString& root);
