#include "Luvo/News/LuvoApplyPage.h"

#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QUrl>
#include <QVariantList>

QString applyActorPageUrl(int userId, const QString& token)
{
    QString url = Settings::webUrl() + QStringLiteral("/m/applyActor/index.php?userId=%1&token=%2&platform=iOS")
                                           .arg(userId)
                                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)));
    const QVariantList languages = UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("AppleLanguages"));
    if (!languages.isEmpty() && languages.first().toString() == QLatin1String("zh-Hant"))
        url += QStringLiteral("&lng=zh-tw");
    return url;
}
