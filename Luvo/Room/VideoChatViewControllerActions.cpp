// The room's side of its actions (Luvo/RoomActions/): what the feature asks of the room.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"
#include "Luvo/RoomActions/RoomActions.h"

#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

// The actions ask the room for the bar, the follow and notice requests (the room's, shared with the
// HD viewer), entering again and the group screens.
std::shared_ptr<RoomFeature> VideoChatViewController::makeActions()
{
    RoomEvents& events = d_->featureContext_->events();
    events.barHideAsked.subscribe(this, [this] { setNavBarVisiable(false); });
    events.followAsked.subscribe(this, [this](RoomEvents::Follow request) {
        switch (request) {
        case RoomEvents::Follow::Follow: follow(false); break;
        case RoomEvents::Follow::FollowBeforeNotice: follow(true); break;
        case RoomEvents::Follow::Unfollow: unFollow(); break;
        case RoomEvents::Follow::Subscribe: subscribeOnlineNotification(); break;
        case RoomEvents::Follow::Unsubscribe: cancelOnlineNotification(); break;
        }
    });
    events.reenterAsked.subscribe(this, [this] { onUserLogined(); });
    events.groupsAsked.subscribe(this, [this](const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groups) {
        LuvoEntryPoints* app = context().app;
        NavigationController* nav = app ? app->navController() : nullptr;
        if (!nav || groups.isEmpty())
            return;
        if (groups.size() == 1)
            nav->pushViewController(new LuvoGroupDetailViewController(groups.first()->groupID), true);
        else
            nav->pushViewController(new LuvoGroupSelectViewController(groups), true);
    });
    auto actions = std::make_shared<RoomActions>();
    d_->actions_ = actions.get();
    return actions;
}
