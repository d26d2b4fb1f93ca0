#include "Luvo/LuvoRequesHTTPMoble/Request/DeviceIdentifier.h"

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/sandbox.h"

#include <QFile>
#include <QUuid>

#include <mutex>

namespace {

constexpr qint64 kLongestStoredText = 64; // a UUID text is 36 characters

}

QString deviceIdentifier()
{
    static std::mutex mutex;
    static QString cachedPath; // the sandbox can move (tests): the cache belongs to one file
    static QString cached;

    const QString path = Sandbox::libraryPath() + QStringLiteral("/device_identifier");
    std::lock_guard lock(mutex);
    if (path == cachedPath && !cached.isEmpty())
        return cached;

    QString identifier;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QUuid stored = QUuid::fromString(QString::fromLatin1(file.read(kLongestStoredText)).trimmed());
        if (!stored.isNull())
            identifier = stored.toString(QUuid::WithoutBraces).toUpper();
    }
    if (identifier.isEmpty()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!writeFileAtomically(path, identifier.toLatin1()))
            LUVO_LOG(QStringLiteral("device identifier could not be stored"));
    }
    cachedPath = path;
    cached = identifier;
    return identifier;
}
