#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"

#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

LuvoGroupDetailViewController::LuvoGroupDetailViewController(int groupID, QObject* parent)
    : LuvoBaseViewController(parent), groupID_(groupID)
{}

void LuvoGroupDetailViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(QString::number(groupID_));
    if (!LuvoXMPPManager::sharedInstance()->isMemberOfGroup(groupID_))
        return;
    auto* enter = new Button(QRectF(20, 40, 280, 44), view());
    enter->setObjectName(QStringLiteral("enterGroupChatButton"));
    enter->setTitleForState(localizedString(QStringLiteral("Enter Group Chat")));
    enter->setTitleColorForState(Qt::white);
    enter->setStyleSheet(QStringLiteral("background: rgb(255,90,120); border-radius: 4px;"));
    enter->addTarget(this, [this](Button*) { onEnterGroupChat(); });
}

void LuvoGroupDetailViewController::onEnterGroupChat()
{
    const LuvoXMPPGroupObjectPtr group = LuvoXMPPManager::sharedInstance()->getGroup(groupID_);
    NavigationController* nav = navigationController();
    if (!group || !nav)
        return;
    auto* chat = new LuvoGroupChatViewController(group);
    chat->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(chat, true);
}
