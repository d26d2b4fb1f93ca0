// The group chat service of one test: a stream and a manager over it, opened in the test's own
// sandbox and installed as the manager the screens reach (LuvoXMPPManager::sharedInstance()) until
// it goes, signed out first. Make it after the test's set-up of the sandbox and settings, and let
// it go after the test's screens are gone (they leave the manager as they go).
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

class InstalledXmppManager {
public:
    InstalledXmppManager() { LuvoXMPPManager::install(&manager); }
    ~InstalledXmppManager()
    {
        manager.signOut();
        LuvoXMPPManager::install(nullptr);
    }
    InstalledXmppManager(const InstalledXmppManager&) = delete;
    InstalledXmppManager& operator=(const InstalledXmppManager&) = delete;

    LuvoXMPPConnection connection;
    LuvoXMPPManager manager{connection};
};
