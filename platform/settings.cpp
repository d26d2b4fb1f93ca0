/*
 * Answers each lookup from the environment first and from the parsed information list second. The
 * environment is read on every call, while the list is parsed on first need and kept under a mutex
 * until its path changes or a reload is asked for. The text and integer readers convert whatever
 * that lookup returns.
 */
#include "platform/settings.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/json_variant.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

struct InfoFile {
    std::mutex mutex;
    QString path; // the file `values` came from
    bool loaded = false;
    QVariantMap values;
};

InfoFile& infoFile()
{
    static InfoFile info;
    return info;
}

QVariant fileValue(const QString& key)
{
    auto& info = infoFile();
    const QString path = Bundle::pathForResource(QStringLiteral("Info"), QStringLiteral("json"));
    std::lock_guard lock(info.mutex);
    if (!info.loaded || info.path != path) {
        // Set before the file is opened, so a failed read is remembered too: later lookups find an
        // empty map without retrying or logging again.
        info.loaded = true;
        info.path = path;
        info.values.clear();
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            LUVO_LOG(QStringLiteral("no information list in %1").arg(Bundle::resourcePath()));
        } else {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            if (doc.isObject())
                info.values = jsonToVariant(doc.object()).toMap();
            else
                LUVO_LOG(QStringLiteral("information list %1 unreadable: %2").arg(path, error.errorString()));
        }
    }
    return info.values.value(key);
}

} // namespace

QString Settings::environmentName(const QString& key)
{
    QString name = QStringLiteral("LUVO_SETTING_");
    for (QChar c : key)
        name += (c.isLetterOrNumber() && c.unicode() < 128) ? c.toUpper() : QChar(u'_');
    return name;
}

QVariant Settings::value(const QString& key)
{
    const QByteArray envName = environmentName(key).toLatin1();
    // A variable set to empty text still overrides the file.
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    return fileValue(key);
}

QString Settings::string(const QString& key)
{
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : QString();
}

qint64 Settings::integer(const QString& key)
{
    // Text converts as well: "18080" from the environment gives 18080.
    return value(key).toLongLong();
}

void Settings::reload()
{
    auto& info = infoFile();
    std::lock_guard lock(info.mutex);
    info.loaded = false;
}
