// What the room's actions ask of the room beyond the room's context: whether the user broadcasts
// this room, the user's id, the bar that goes away for the share picture, the follow and live-start
// notice requests (the room's, shared with the HD viewer), entering again after a change of
// invisible mode, the feature-box tab's "new" mark and the host's groups' screens (the host's picture
// comes from the context's picture cache). The room implements it; tests record it. Main thread.
#pragma once

#include "platform/uikit/protocol.h"

#include <QList>
#include <QString>

#include <memory>

class LuvoXMPPGroupObject;

class RoomActionsHost : public Protocol {
public:
    virtual bool isBroadcasting() const = 0;
    virtual int myUserId() const = 0;
    // The bar (and what shows with it) goes, as a share's picture is taken.
    virtual void hideBar() = 0;
    // `needSubscribingPrompt`: the live-start notice is asked about next, so no toast.
    virtual void follow(bool needSubscribingPrompt) = 0;
    virtual void unFollow() = 0;
    virtual void subscribe() = 0;
    virtual void unsubscribe() = 0;
    // The user changed invisible mode: the room enters again as the user now is.
    virtual void reenter() = 0;
    // The feature-box tab shows its "new" mark.
    virtual void showFeatureBoxNewTag() = 0;
    // Opens the one group's page, or the list of the groups.
    virtual void openGroups(const QList<std::shared_ptr<LuvoXMPPGroupObject>>& groups) = 0;
};
