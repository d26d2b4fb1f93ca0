/*
 * Keeps the list of watchers and chooses the chat's recipient. Choosing a recipient tells no
 * watcher; the caller marks the area afterwards.
 */
#include "Luvo/RoomFeature/RoomState.h"

#include <algorithm>

void RoomState::markChanged(Area area)
{
    std::erase_if(watchers_, [](const Watcher& w) { return w.owner.isNull(); });
    // A watcher may add watchers; those hear from the next change on.
    const std::vector<Watcher> now = watchers_;
    // The owner is checked again here because an earlier watcher in this same pass may have
    // destroyed it.
    for (const Watcher& watcher : now)
        if (watcher.area == area && !watcher.owner.isNull())
            watcher.call();
}

void RoomState::watch(QObject* owner, Area area, std::function<void()> watcher)
{
    watchers_.push_back({owner, area, std::move(watcher)});
}

void RoomState::chooseChatRecipient(int userId, const QString& nickname)
{
    const auto found = std::find_if(msgToArray.begin(), msgToArray.end(), [&](const std::shared_ptr<UserInfo>& user) {
        return user && user->userId == userId;
    });
    if (found != msgToArray.end()) {
        // A known user keeps the entry and nickname already listed; the nickname passed in is used
        // only for a new entry.
        selMsgToIndex = int(found - msgToArray.begin());
        return;
    }
    auto user = std::make_shared<UserInfo>();
    user->userId = userId;
    user->nickname = nickname;
    msgToArray.append(user);
    selMsgToIndex = int(msgToArray.size()) - 1;
}

QString RoomState::chatRecipientName() const
{
    // value() gives null for an index outside the list, an empty list included.
    const std::shared_ptr<UserInfo> chosen = msgToArray.value(selMsgToIndex);
    return chosen ? chosen->nickname : nickName;
}
