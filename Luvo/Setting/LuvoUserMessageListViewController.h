// The messages tab (only a logged-in user reaches it).
// For now the screen shows its title; its lists come with the screens of its own folder.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoUserMessageListViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoUserMessageListViewController(QObject* parent = nullptr);

protected:
    void viewDidLoad() override;
};
