// Unpacking zip archives into a folder, safely: every entry must stay inside the folder. An
// archive with an entry that is absolute, climbs out with "..", or is a link is refused whole,
// before anything is written. Sizes are bounded. Any thread.
#pragma once

#include <QString>

class LuvoZipArchive {
public:
    static constexpr int kMaxEntries = 4096;
    static constexpr qint64 kMaxEntryBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 128LL * 1024 * 1024;

    // Unpacks every entry of `archive` into `folder` (created when missing), overwriting files of
    // the same name. False, with `error` set, when the archive does not open or is refused; a
    // refused archive writes nothing.
    static bool unzipFileTo(const QString& archive, const QString& folder, QString* error = nullptr);
    // Whether an entry name stays inside its target folder.
    static bool isSafeEntryName(const QString& name);
};
