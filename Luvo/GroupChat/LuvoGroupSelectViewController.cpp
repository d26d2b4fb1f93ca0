#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"

#include "Luvo/GroupChat/JyGroupListView.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"

LuvoGroupSelectViewController::LuvoGroupSelectViewController(QList<std::shared_ptr<LuvoXMPPGroupObject>> groupList,
                                                             QObject* parent)
    : LuvoBaseViewController(parent), groupList_(std::move(groupList))
{}

void LuvoGroupSelectViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("TA的群组")));
    listView_ = new JyGroupListView(viewBounds(view()), view());
    setAutoresizingMask(listView_, kAutoresizingFlexibleSize);
    listView_->setGroupList(groupList_);
}
