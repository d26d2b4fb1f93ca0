#include "platform/webview/app_scheme.h"

#include <QWebEngineUrlScheme>

void registerAppScheme(const QByteArray& name)
{
    // A path syntax: the engine keeps the address as written (a number after "//" is no host).
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}
