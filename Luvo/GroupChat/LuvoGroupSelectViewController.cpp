#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"

LuvoGroupSelectViewController::LuvoGroupSelectViewController(QList<std::shared_ptr<LuvoXMPPGroupObject>> groupList,
                                                             QObject* parent)
    : LuvoBaseViewController(parent), groupList_(std::move(groupList))
{}

void LuvoGroupSelectViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("%1").arg(groupList_.size()));
}
