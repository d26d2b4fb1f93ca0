// What the room's song list, fans ranking and game screens ask of the room that pushed them: the
// child screen slot that the room's forwarded lists and texts go to, the host's name and level, the
// room frames that ask for songs, request one, or ask for today's fans, and the game's own frames
// both ways. The room implements it.
#pragma once

#include "Luvo/RoomChat/ChildViewControllerDelegate.h"

#include "platform/uikit/protocol.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class RoomExtrasHost : public Protocol {
public:
    virtual void setChildDelegate(ChildViewControllerDelegate* child) = 0;
    virtual ChildViewControllerDelegate* childDelegate() const = 0;
    virtual QString nickName() const = 0;
    virtual int actorLevel() const = 0;
    // Each answers whether the frame went out.
    virtual bool sendVOD() = 0;
    virtual bool VODsendPre(int songId) = 0;
    virtual bool sendGetRankMsg() = 0;
    // A frame of the open game, as one-line JSON.
    virtual bool sendMsg(const QString& text) = 0;
    // The room's frames whose modType is `gameId` go to `handler` while `page` lives.
    virtual void openGame(QObject* page, int gameId, std::function<void(const QVariantMap& frame)> handler) = 0;
    virtual void closeGame(QObject* page) = 0;
};
