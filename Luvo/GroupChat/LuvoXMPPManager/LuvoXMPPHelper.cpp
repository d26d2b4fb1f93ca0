#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPHelper.h"

#include "platform/clock.h"
#include "platform/settings.h"

#include <QDateTime>

QString LuvoXMPPHelper::host()
{
    const QString domain = Settings::string(QStringLiteral("xmpp_domain"));
    return domain.isEmpty() ? Settings::xmppHost() : domain;
}

QString LuvoXMPPHelper::groupJIDGenerator(qint64 groupNumber)
{
    return QStringLiteral("%1@muc.%2").arg(groupNumber).arg(host());
}

QString LuvoXMPPHelper::dateFormatter(double seconds)
{
    const qint64 ms = seconds == 0 ? Clock::now() : qint64(seconds * 1000);
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}
