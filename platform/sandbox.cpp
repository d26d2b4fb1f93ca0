#include "platform/sandbox.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made 0700 when missing; an existing folder of the user's that others may enter or read is
// closed to them. (Its parents, outside the sandbox, are made as the umask says.)
QString ensured(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        QDir().mkpath(QDir::cleanPath(path + QStringLiteral("/..")));
        ::mkdir(native.constData(), 0700);
        if (::stat(native.constData(), &info) != 0)
            return path;
    }
    if (S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::chmod(native.constData(), 0700);
    return path;
}

} // namespace

QString Sandbox::homePath()
{
    const QString fromEnv = qEnvironmentVariable("LUVO_HOME");
    return ensured(fromEnv.isEmpty() ? QDir::homePath() + QStringLiteral("/.luvo") : QDir::cleanPath(fromEnv));
}

QString Sandbox::documentsPath()
{
    return ensured(homePath() + QStringLiteral("/Documents"));
}

QString Sandbox::libraryPath()
{
    return ensured(homePath() + QStringLiteral("/Library"));
}

QString Sandbox::applicationSupportPath()
{
    return ensured(libraryPath() + QStringLiteral("/Application Support"));
}

QString Sandbox::cachesPath()
{
    return ensured(libraryPath() + QStringLiteral("/Caches"));
}

QString Sandbox::preferencesPath()
{
    return ensured(libraryPath() + QStringLiteral("/Preferences"));
}

QString Sandbox::tmpPath()
{
    return ensured(homePath() + QStringLiteral("/tmp"));
}
