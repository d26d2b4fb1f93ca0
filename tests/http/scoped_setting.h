// A setting (or the transport's time-out) overridden for one scope, restored afterwards.
#pragma once

#include "Transport/HttpExchange.h"

#include "platform/settings.h"

#include <QByteArray>
#include <QString>

class ScopedSetting {
public:
    ScopedSetting(const char* key, const QString& value)
        : name_(Settings::environmentName(QLatin1String(key)).toUtf8())
        , wasSet_(qEnvironmentVariableIsSet(name_.constData()))
        , previous_(qgetenv(name_.constData()))
    {
        qputenv(name_.constData(), value.toUtf8());
    }
    ~ScopedSetting()
    {
        if (wasSet_)
            qputenv(name_.constData(), previous_);
        else
            qunsetenv(name_.constData());
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    QByteArray name_;
    bool wasSet_;
    QByteArray previous_;
};

// Restores the transport's time-out when the scope ends.
class ScopedHttpTimeout {
public:
    explicit ScopedHttpTimeout(int ms) : previous_(httpTimeoutMs()) { setHttpTimeoutMs(ms); }
    ~ScopedHttpTimeout() { setHttpTimeoutMs(previous_); }

private:
    int previous_;
};
