#include "platform/sandbox.h"

#include <QDir>

namespace {

QString ensured(const QString& path)
{
    QDir().mkpath(path);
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
