#include "platform/atomic_file.h"

#include "platform/dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name beside the target that no other writer in this or another process uses.
QByteArray temporaryName(const QByteArray& target)
{
    static std::atomic<unsigned> counter{0};
    return target + ".tmp." + QByteArray::number(qint64(::getpid())) + '.' + QByteArray::number(++counter);
}

// The most one write call takes. The kernel copies a call's bytes without giving its core up, so
// one call of a large file held a core for a tenth of a second or more; between calls a thread
// that waits for the core (the main thread, when the file's worker shares its one core) gets it.
constexpr qsizetype kWriteChunk = 256 * 1024;

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min(size, kWriteChunk)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, bool privateToUser)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray temp = temporaryName(target);
    // A private file is 0600 from the moment it exists; any other gets the umask's mode, or
    // keeps the mode of the file it replaces.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateToUser ? 0600 : 0666);
    if (fd < 0)
        return false;
    struct stat old {};
    bool ok = privateToUser || ::stat(target.constData(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    // Every step is checked: a full disk shows at write, at fsync or only at close, and the
    // rename must not put a cut file over a whole one.
    ok = ok && writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

// Whether process `pid` still runs (one we may not signal runs too).
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

int removeStaleTemporaries(const QString& root, qint64 beforeMsSinceEpoch)
{
    // Local, not static: the walk runs on a worker that may outlive the statics at exit.
    const QRegularExpression atomicTemp(QStringLiteral("\\.tmp\\.(\\d+)\\.\\d+$"));
    const QRegularExpression leftover(
        QStringLiteral("(\\.part$|\\.unpacking$|\\.partial-[A-Za-z0-9]+$|^\\.\\d+\\.\\d+\\.zip$)"));
    if (root.isEmpty())
        return 0;
    QStringList files;
    QStringList folders;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        if (const QRegularExpressionMatch temp = atomicTemp.match(name); temp.hasMatch() && info.isFile()) {
            const qint64 pid = temp.captured(1).toLongLong();
            if (pid != qint64(::getpid()) && !processRuns(pid))
                files << info.filePath();
            continue;
        }
        if (leftover.match(name).hasMatch() && info.lastModified().toMSecsSinceEpoch() < beforeMsSinceEpoch)
            (info.isDir() ? folders : files) << info.filePath();
    }
    int removed = 0;
    for (const QString& file : files)
        removed += QFile::remove(file) ? 1 : 0;
    for (const QString& folder : folders)
        removed += QDir(folder).removeRecursively() ? 1 : 0;
    return removed;
}

void removeStaleTemporariesInBackground(const QString& root)
{
    // File times are the file system's wall clock, not the application's.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Dispatch::global([root, now] { removeStaleTemporaries(root, now); });
}
