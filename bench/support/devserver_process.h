// Starts luvo-devserver (beside the running benchmark) as a child process and reads the HTTP port
// it announces; -1 when it did not start within ten seconds. applicationEnvironment() points the
// application's server settings at it, offscreen.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

inline int startDevServerProcess(QProcess& server, const QStringList& extraArgs = {})
{
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setReadChannel(QProcess::StandardOutput);
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/luvo-devserver"),
                 QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArgs);
    QByteArray ready;
    QElapsedTimer wait;
    wait.start();
    while (!ready.contains('\n') && wait.elapsed() < 10'000) {
        if (server.waitForReadyRead(100))
            ready += server.readAllStandardOutput();
    }
    const int at = ready.indexOf("http=");
    return at < 0 ? -1 : ready.mid(at + 5).split(' ').value(0).trimmed().toInt();
}

inline QProcessEnvironment applicationEnvironment(int devServerPort)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(devServerPort);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WEB_URL", "API_URL", "PAYMENT_URL", "ANALYTICS_URL", "MOBILE_WEB_URL"})
        env.insert(QStringLiteral("LUVO_SETTING_") + QLatin1String(name), base);
    env.insert(QStringLiteral("LUVO_SETTING_ROOM_ENTRY_URL"), base + QLatin1Char('/'));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    return env;
}
