// The chat screen of one group. For now it shows the group's name; the conversation comes with the
// group chat screens.
#pragma once

#include "Luvo/LuvoBaseViewController.h"

#include <memory>

class LuvoXMPPGroupObject;

class LuvoGroupChatViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoGroupChatViewController(std::shared_ptr<LuvoXMPPGroupObject> group, QObject* parent = nullptr);

    std::shared_ptr<LuvoXMPPGroupObject> getGroupObject() const { return group_; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<LuvoXMPPGroupObject> group_;
};
