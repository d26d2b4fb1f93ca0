// The page of one group. For now it shows the group's number; its details come with the group
// chat screens.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

class LuvoGroupDetailViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoGroupDetailViewController(int groupID, QObject* parent = nullptr);

    int groupID() const { return groupID_; }

protected:
    void viewDidLoad() override;

private:
    int groupID_;
};
