/*
 * Unpacks a zip archive into a folder in two passes over the same open handle. The first pass
 * lists the entries and checks names, links and size limits, so an archive refused there leaves
 * nothing on disk. The second pass walks the entries in the same order, reads each file entry into
 * memory, compares it with its listed size and checksum, and then writes it. Failures return false
 * with a reason in the optional error text; files already written by then stay in place.
 */
#include "Luvo/CommonTools/LuvoZipArchive.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

struct Entry {
    QString name;
    bool directory = false;
    qint64 size = 0;
};

// Closing through the deleter covers each early return in unzipFileTo; unique_ptr does not call it
// for a null handle.
struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// The result is always false, so callers can set the reason and leave in one statement. The error
// pointer may be null.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Unix links are marked in the high half of the external attributes by archivers that keep them.
bool isLink(const unz_file_info64& info)
{
    // The upper byte of the version field names the system that made the entry; the upper
    // attribute bits are read as a Unix mode only when that system is Unix.
    const int hostSystem = int(info.version >> 8);
    constexpr int kUnixHost = 3;
    return hostSystem == kUnixHost && S_ISLNK(mode_t(info.external_fa >> 16));
}

// Reads the table of contents, refusing the archive at the first entry that must not be written.
bool listEntries(unzFile zip, std::vector<Entry>* entries, QString* error)
{
    qint64 total = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024];
        // A name that fills the buffer is refused because minizip adds the closing zero only when
        // there is room for it, and the conversion below relies on that zero.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name)
            return fail(error, QStringLiteral("unreadable entry"));
        Entry entry{QString::fromUtf8(name), false, qint64(info.uncompressed_size)};
        if (!LuvoZipArchive::isSafeEntryName(entry.name))
            return fail(error, QStringLiteral("entry outside the folder: %1").arg(entry.name));
        if (isLink(info))
            return fail(error, QStringLiteral("link entry: %1").arg(entry.name));
        entry.directory = entry.name.endsWith(QLatin1Char('/'));
        total += entry.size;
        // The limits are tested before the entry is added, so the list never holds more than
        // kMaxEntries, and the running total includes the current entry.
        if (entry.size > LuvoZipArchive::kMaxEntryBytes || total > LuvoZipArchive::kMaxTotalBytes ||
            int(entries->size()) >= LuvoZipArchive::kMaxEntries)
            return fail(error, QStringLiteral("archive too large"));
        entries->push_back(std::move(entry));
    }
    return true;
}

// The current entry's bytes, at most `expected` of them (the size the directory gave).
bool readEntry(unzFile zip, qint64 expected, QByteArray* data)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    data->clear();
    char buffer[64 * 1024];
    int n;
    bool ok = true;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        // The test comes before the append, so the data never grows past the listed size: with 100
        // expected and 90 held, a chunk of 11 ends the read.
        if (data->size() + n > expected) {
            ok = false;
            break;
        }
        data->append(buffer, n);
    }
    // unzCloseCurrentFile checks the CRC once the whole entry was read.
    const bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
    // A negative n is a read error and leaves the loop just as the end of data does, so n must be
    // 0. The size test also refuses entries that end early.
    return ok && n == 0 && crcOk && data->size() == expected;
}

} // namespace

bool LuvoZipArchive::isSafeEntryName(const QString& name)
{
    // Absolute paths, backslashes, embedded zeros and a colon in second place, as in "C:", are
    // refused.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char('\0')) || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return false;
    // Only a whole part equal to ".." is refused: "a/../b" fails, while "a..b" passes.
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool LuvoZipArchive::unzipFileTo(const QString& archive, const QString& folder, QString* error)
{
    ZipHandle zip(unzOpen64(QFile::encodeName(archive).constData()));
    if (!zip)
        return fail(error, QStringLiteral("not a zip archive"));
    std::vector<Entry> entries;
    if (!listEntries(zip.get(), &entries, error))
        return false;
    const QDir target(folder);
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create %1").arg(folder));

    // The index ties this walk to the list from the first pass, so it must advance for directories
    // too; the loop header does that even after continue.
    int index = 0;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get()), ++index) {
        const Entry& entry = entries.at(size_t(index));
        const QString path = target.filePath(entry.name);
        if (entry.directory) {
            QDir().mkpath(path);
            continue;
        }
        QByteArray data;
        if (!readEntry(zip.get(), entry.size, &data))
            return fail(error, QStringLiteral("damaged entry: %1").arg(entry.name));
        if (!writeFileAtomically(path, data))
            return fail(error, QStringLiteral("cannot write %1").arg(entry.name));
    }
    return true;
}
