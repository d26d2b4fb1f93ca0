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
    RoomEvents& events = d_->features_.context->events();
    events.actions.barHideAsked.subscribe(this, [this] { d_->header_->setShowing(false); });
    events.actions.followAsked.subscribe(this, [this](RoomActionEvents::Follow request) {
        switch (request) {
        case RoomActionEvents::Follow::Follow: follow(false); break;
        case RoomActionEvents::Follow::FollowBeforeNotice: follow(true); break;
        case RoomActionEvents::Follow::Unfollow: unFollow(); break;
        case RoomActionEvents::Follow::Subscribe: subscribeOnlineNotification(); break;
        case RoomActionEvents::Follow::Unsubscribe: cancelOnlineNotification(); break;
        }
    });
    events.actions.reenterAsked.subscribe(this, [this] { onUserLogined(); });
    events.actions.groupsAsked.subscribe(this, [this](const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groups) {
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
    d_->features_.actions = actions.get();
    return actions;
}
