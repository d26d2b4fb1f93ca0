#include "platform/carrier_info.h"

#include "platform/settings.h"

#include <mutex>
#include <optional>

namespace {

std::mutex mutex;
std::optional<QString> current; // unset: the setting decides

} // namespace

QString CarrierInfo::mobileNetworkCode()
{
    std::lock_guard lock(mutex);
    if (current)
        return *current;
    const QString configured = Settings::string(QStringLiteral("carrier_mnc"));
    return configured.isEmpty() ? QString() : configured;
}

void CarrierInfo::setMobileNetworkCode(const QString& code)
{
    std::lock_guard lock(mutex);
    current = code;
}
