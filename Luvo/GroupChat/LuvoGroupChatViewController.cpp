#include "Luvo/GroupChat/LuvoGroupChatViewController.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

LuvoGroupChatViewController::LuvoGroupChatViewController(std::shared_ptr<LuvoXMPPGroupObject> group, QObject* parent)
    : LuvoBaseViewController(parent), group_(std::move(group))
{}

void LuvoGroupChatViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(group_ ? group_->name : QString());
}
