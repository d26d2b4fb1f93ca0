// Network reachability. There is no radio here: the status is what it was last set to (Wi-Fi
// unless told otherwise), so tests and the developer can play offline or mobile-data states.
// Every change posts kReachabilityChangedNotification with userInfo {"status": int}.
#pragma once

enum class NetworkStatus {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2, // mobile data only
};

class Reachability {
public:
    // Any thread.
    static NetworkStatus currentStatus();
    static bool isInternetReachable() { return currentStatus() != NetworkStatus::NotReachable; }
    static bool isLocalWiFiReachable() { return currentStatus() == NetworkStatus::ReachableViaWiFi; }

    // Any thread; posts the change notification when the status changes.
    static void setStatus(NetworkStatus status);
};
