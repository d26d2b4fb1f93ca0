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

// What the actions ask of the room: the broadcast flag and the user, the bar, the follow and notice
// requests, entering again, the feature-box tab's mark, the group screens.
class VideoChatViewController::ActionsHost : public RoomActionsHost {
public:
    explicit ActionsHost(VideoChatViewController* room) : room_(room) {}

    bool isBroadcasting() const override { return room_->isLiveChatMode(); }
    int myUserId() const override { return room_->myUserId(); }
    void hideBar() override { room_->setNavBarVisiable(false); }
    void follow(bool needSubscribingPrompt) override { room_->follow(needSubscribingPrompt); }
    void unFollow() override { room_->unFollow(); }
    void subscribe() override { room_->subscribeOnlineNotification(); }
    void unsubscribe() override { room_->cancelOnlineNotification(); }
    void reenter() override { room_->onUserLogined(); }
    void showFeatureBoxNewTag() override
    {
        if (room_->d_->tabs_)
            room_->d_->tabs_->showNewTag();
    }
    void openGroups(const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groups) override
    {
        LuvoEntryPoints* app = room_->appDelegate();
        NavigationController* nav = app ? app->navController() : nullptr;
        if (!nav || groups.isEmpty())
            return;
        if (groups.size() == 1)
            nav->pushViewController(new LuvoGroupDetailViewController(groups.first()->groupID), true);
        else
            nav->pushViewController(new LuvoGroupSelectViewController(groups), true);
    }

private:
    VideoChatViewController* room_;
};

std::shared_ptr<RoomFeature> VideoChatViewController::makeActions()
{
    d_->actionsHost_ = std::make_shared<ActionsHost>(this);
    auto actions = std::make_shared<RoomActions>();
    actions->setHost(d_->actionsHost_.get());
    d_->actions_ = actions.get();
    return actions;
}
