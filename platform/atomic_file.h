// Whole-file writes that either land completely or leave the old file untouched.
#pragma once

#include <QByteArray>
#include <QString>

// Writes `data` to a temporary file beside `path`, flushes it and renames it over `path`. Creates
// the folder when missing. With `privateToUser` the file is readable and writable by its owner
// only (mode 0600) from the moment it exists. Returns false (and leaves `path` as it was) on error.
bool writeFileAtomically(const QString& path, const QByteArray& data, bool privateToUser = false);
