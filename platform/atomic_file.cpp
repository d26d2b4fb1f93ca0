#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name beside the target that no other writer in this or another process uses.
QByteArray temporaryName(const QByteArray& target)
{
    static std::atomic<unsigned> counter{0};
    return target + ".tmp." + QByteArray::number(qint64(::getpid())) + '.' + QByteArray::number(++counter);
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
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
