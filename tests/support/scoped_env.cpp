#include "tests/support/scoped_env.h"

#include "platform/settings.h"

#include <QtGlobal>

#include <utility>

namespace {

QByteArray settingVariable(QAnyStringView key)
{
    return Settings::environmentName(key.toString()).toUtf8();
}

} // namespace

ScopedEnv::ScopedEnv(QByteArray name) : name_(std::move(name))
{
    if (qEnvironmentVariableIsSet(name_.constData()))
        previous_ = qgetenv(name_.constData());
}

ScopedEnv::ScopedEnv(QByteArray name, QAnyStringView value) : ScopedEnv(std::move(name))
{
    qputenv(name_.constData(), value.toString().toUtf8());
}

ScopedEnv::ScopedEnv(QByteArray name, Unset) : ScopedEnv(std::move(name))
{
    qunsetenv(name_.constData());
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        qputenv(name_.constData(), *previous_);
    else
        qunsetenv(name_.constData());
}

ScopedSetting::ScopedSetting(QAnyStringView key, QAnyStringView value) : env_(settingVariable(key), value)
{}

ScopedSetting::ScopedSetting(QAnyStringView key, ScopedEnv::Unset) : env_(settingVariable(key), ScopedEnv::unset)
{}

void overrideSetting(QAnyStringView key, QAnyStringView value)
{
    qputenv(settingVariable(key).constData(), value.toString().toUtf8());
}
