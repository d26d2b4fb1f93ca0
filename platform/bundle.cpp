#include "platform/bundle.h"

#include <QDir>
#include <QFileInfo>

#ifndef LUVO_DEFAULT_RESOURCES_DIR
#define LUVO_DEFAULT_RESOURCES_DIR ""
#endif

QString Bundle::resourcePath()
{
    const QString fromEnv = qEnvironmentVariable("LUVO_RESOURCES");
    return QDir::cleanPath(fromEnv.isEmpty() ? QStringLiteral(LUVO_DEFAULT_RESOURCES_DIR) : fromEnv);
}

QString Bundle::pathForResource(const QString& name, const QString& type)
{
    if (name.isEmpty())
        return {};
    const QString root = resourcePath();
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    const QString path = QDir::cleanPath(root + u'/' + file);
    // Names come from code, but a name with ".." must still not leave the package.
    if (!path.startsWith(root + u'/'))
        return {};
    return QFileInfo(path).isFile() ? path : QString();
}
