// Network and device state, platform-version tests, camera devices.
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/reachability.h"
#include "platform/settings.h"
#include "platform/window.h"

#include <cmath>

namespace {

// The Foundation version of the platform release the stand-in plays (8.0).
constexpr double kStandInFoundationVersion = 1140.11;

// Dropping the fraction makes the tests below compare whole numbers: 890.1 becomes 890, so a limit
// of 890.1 admits 890 and shuts out 891.
double flooredVersion()
{
    return std::floor(LuvoTools::foundationVersionNumber());
}

// The order of the device list decides when several cameras share a position. Null entries are
// skipped, and the result is null when no camera matches, so callers must check it.
std::shared_ptr<const CaptureDevice> firstCamera(CaptureDevice::Position position)
{
    for (const auto& device : CaptureDevice::videoDevices()) {
        if (device && device->position == position)
            return device;
    }
    return nullptr;
}

} // namespace

bool LuvoTools::isNetworkConnection()
{
    return Reachability::isInternetReachable() || Reachability::isLocalWiFiReachable();
}

int LuvoTools::checkNetworkState()
{
    // Wi-Fi is asked first because the internet may be reachable through it as well; in the other
    // order such a connection would be reported as 2.
    if (Reachability::isLocalWiFiReachable())
        return 1;
    if (Reachability::isInternetReachable())
        return 2;
    return 0;
}

bool LuvoTools::is3GWifi()
{
    // The data network type of the status bar, by the platform's numbering: 0 none, 1 2G, 2 3G,
    // 3 4G, 5 Wi-Fi. Without a radio, mobile data counts as 3G.
    int dataNetworkType = 0;
    switch (Reachability::currentStatus()) {
    case NetworkStatus::NotReachable: dataNetworkType = 0; break;
    case NetworkStatus::ReachableViaWWAN: dataNetworkType = 2; break;
    case NetworkStatus::ReachableViaWiFi: dataNetworkType = 5; break;
    }
    // Mobile data (2) and Wi-Fi (5) both pass; of the three states only NotReachable (0) fails.
    return dataNetworkType > 1;
}

bool LuvoTools::isInch4()
{
    // This is a lower bound, so taller windows pass too.
    return Window::kHeight >= 568;
}

std::shared_ptr<const CaptureDevice> LuvoTools::getFrontCameraDevice()
{
    return firstCamera(CaptureDevice::Position::Front);
}

std::shared_ptr<const CaptureDevice> LuvoTools::getBackCameraDevice()
{
    return firstCamera(CaptureDevice::Position::Back);
}

double LuvoTools::foundationVersionNumber()
{
    bool ok = false;
    // A missing or non-numeric setting leaves ok false, and the built-in version is used instead.
    const double configured = Settings::value(QStringLiteral("NSFoundationVersionNumber")).toDouble(&ok);
    return ok ? configured : kStandInFoundationVersion;
}

bool LuvoTools::isIOS5()
{
    const double version = flooredVersion();
    return version >= 881.0 && version <= 890.1;
}

bool LuvoTools::isIOS5orLower()
{
    return flooredVersion() <= 890.1;
}

bool LuvoTools::isIOS5orHigher()
{
    return flooredVersion() > 751.49;
}

bool LuvoTools::isIOS6()
{
    const double version = flooredVersion();
    return version > 890.1 && version < 1047.2;
}

bool LuvoTools::isIOS7()
{
    return flooredVersion() > 993.0;
}

bool LuvoTools::isIOS7orHigher()
{
    return flooredVersion() > 993.0;
}

bool LuvoTools::isIOS8orHigher()
{
    // With the built-in 1140.11 this compares 1140 and is true; 1047.25 itself floors to 1047 and
    // is false.
    return flooredVersion() > 1047.25;
}
