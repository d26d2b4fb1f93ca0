#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"

LuvoGroupDetailViewController::LuvoGroupDetailViewController(int groupID, QObject* parent)
    : LuvoBaseViewController(parent), groupID_(groupID)
{}

void LuvoGroupDetailViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(QString::number(groupID_));
}
