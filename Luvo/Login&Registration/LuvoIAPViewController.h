// The recharge screen (in-app purchase). For now only its place in navigation; the products and
// the purchase come with the account screens.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoIAPViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    using LuvoBaseViewController::LuvoBaseViewController;
};
