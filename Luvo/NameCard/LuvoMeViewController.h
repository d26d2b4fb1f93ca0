// The Me tab.
// For now the screen shows its title; its lists come with the screens of its own folder.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoMeViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoMeViewController(QObject* parent = nullptr);
    // Refreshes the tab from the current user record.
    void updateUserView() {}

protected:
    void viewDidLoad() override;
};
