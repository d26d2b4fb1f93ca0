// The script patch of this version.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/App/LuvoScriptPatch.h"
#include "Luvo/App/LuvoSplashConfig.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include "platform/sandbox.h"
#include "platform/settings.h"

#include <QDir>
#include <QUrl>

void LuvoAppDelegate::setupLua()
{
    const QString version = Settings::shortVersion();
    const QString folder = QDir(Sandbox::cachesPath()).filePath(QString::fromLatin1(QUrl::toPercentEncoding(version)));
    const QString url = hostUrl(LuvoSplashConfig::assetUrl(), "/share/iOSPatch/iphone/patch_") +
                        QString::fromLatin1(QUrl::toPercentEncoding(version)) + QStringLiteral(".zip");
    scriptPatch_ = std::make_unique<LuvoScriptPatch>(folder, url);
    scriptPatch_->run();
}
