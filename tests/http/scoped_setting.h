// The transport's time-out changed for one scope; settings for one scope come from ScopedSetting.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include "tests/support/scoped_env.h"

// Restores the transport's time-out when the scope ends.
class ScopedHttpTimeout {
public:
    explicit ScopedHttpTimeout(int ms) : previous_(httpTimeoutMs()) { setHttpTimeoutMs(ms); }
    ~ScopedHttpTimeout() { setHttpTimeoutMs(previous_); }
    ScopedHttpTimeout(const ScopedHttpTimeout&) = delete;
    ScopedHttpTimeout& operator=(const ScopedHttpTimeout&) = delete;

private:
    int previous_;
};
