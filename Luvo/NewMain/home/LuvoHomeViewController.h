// The live hall, the first tab.
// For now the screen shows its title; its lists come with the screens of its own folder.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoHomeViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoHomeViewController(QObject* parent = nullptr);

protected:
    void viewDidLoad() override;
};
