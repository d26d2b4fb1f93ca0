#include "Luvo/LuvoRNProcesser.h"

#include "Luvo/LuvoAppDelegate.h"

// A room push: with a stored user at launch it waits for the automatic login, else it opens.
void LuvoRNProcesser::processRemoteNotificationIsLaunch(const QVariantMap& payload, bool isLaunch)
{
    const int id = payload.value(QStringLiteral("id")).toInt();
    if (id < 1)
        return;
    if (isLaunch && appDelegate_->isUserLogined())
        appDelegate_->openRoomID = id;
    else
        appDelegate_->enterVideoChatRoomWithExtraInfo(
            id, {{QStringLiteral("roomMode"), payload.value(QStringLiteral("mode")).toInt()}});
}
