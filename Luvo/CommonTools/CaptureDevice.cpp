#include "Luvo/CommonTools/CaptureDevice.h"

#include <mutex>

namespace {

std::mutex devicesMutex;
QList<std::shared_ptr<const CaptureDevice>> devices;

} // namespace

QList<std::shared_ptr<const CaptureDevice>> CaptureDevice::videoDevices()
{
    std::lock_guard lock(devicesMutex);
    return devices;
}

void CaptureDevice::setVideoDevices(QList<std::shared_ptr<const CaptureDevice>> newDevices)
{
    std::lock_guard lock(devicesMutex);
    devices = std::move(newDevices);
}
