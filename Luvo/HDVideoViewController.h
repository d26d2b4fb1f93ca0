// The full-screen HD viewer (room mode 1 or more).
#pragma once

#include "Luvo/LuvoBaseVideoViewController.h"

class HDVideoViewController : public LuvoBaseVideoViewController {
    Q_OBJECT
public:
    using LuvoBaseVideoViewController::LuvoBaseVideoViewController;
};
