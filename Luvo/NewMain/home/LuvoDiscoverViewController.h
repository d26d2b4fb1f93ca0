// The discover tab: asks for fresh counts each time it is about to appear, and clears the new-game mark once the user opens the game entry.
// For now the screen shows its title; its lists come with the screens of its own folder.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoDiscoverViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoDiscoverViewController(QObject* parent = nullptr);
    // The user opened the game entry: the new game list is now the seen one.
    void openGameEntry();

protected:
    void viewWillAppear(bool animated) override;

protected:
    void viewDidLoad() override;
};
