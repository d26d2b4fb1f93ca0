// How the login screen reports an automatic login of the stored user.
#pragma once

#include "platform/uikit/protocol.h"

class AutoLoginDelegate : public Protocol {
public:
    // Main thread. `success`: the current user is filled and the login stored.
    virtual void autoLoginDidCompleted(bool success) {}
};
