/*
 * Holds the network status in one process-wide atomic that any thread may read or change.
 */
#include "platform/reachability.h"

#include "platform/notification_center.h"

#include <atomic>

namespace {

std::atomic<NetworkStatus>& status()
{
    static std::atomic<NetworkStatus> current{NetworkStatus::ReachableViaWiFi};
    return current;
}

} // namespace

NetworkStatus Reachability::currentStatus()
{
    return status().load();
}

void Reachability::setStatus(NetworkStatus newStatus)
{
    // Compare and store are one atomic step, so two threads setting the same new status post once.
    if (status().exchange(newStatus) == newStatus)
        return;
    NotificationCenter::defaultCenter().post(kReachabilityChangedNotification,
                                             {{QStringLiteral("status"), int(newStatus)}});
}
