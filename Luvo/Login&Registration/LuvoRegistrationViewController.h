// The registration screen. For now only its place in navigation; the form comes with the account
// screens.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoRegistrationViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    using LuvoBaseViewController::LuvoBaseViewController;
};
