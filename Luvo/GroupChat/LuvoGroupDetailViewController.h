// The page of one group. For now it shows the group's number and, for a group of the user's, a
// button into the group's chat; its details come with the group pages.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoGroupDetailViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoGroupDetailViewController(int groupID, QObject* parent = nullptr);

    int groupID() const { return groupID_; }
    // Opens the group's chat (the button's action).
    void onEnterGroupChat();

protected:
    void viewDidLoad() override;

private:
    int groupID_;
};
