// The child screens a room shows over itself (chat history, song list, fans ranking). The room
// holds the current one weakly and hands it lists, data and texts through the optional operations
// (callOptional tells whether the screen took it); each screen names its kind so a list reaches only
// the screen that takes its records. Main thread only.
#pragma once

#include "platform/uikit/protocol.h"

#include <QString>
#include <QStringList>
#include <QVariant>

enum class ChildScreenKind { PublicChatHistory, PrivateChatHistory, SongList, FansRanking };

class ChildViewControllerDelegate : public Protocol {
public:
    virtual ChildScreenKind childScreenKind() const = 0;
    virtual void refreshWithNewArray(const QVariantList& list) { notImplemented(); }
    virtual void receiveData(const QVariant& data) { notImplemented(); }
    virtual void receiveMessage(const QString& text) { notImplemented(); }
    // The room's socket went down for a new one: what the screen asked on it will not be answered.
    virtual void answersLost() { notImplemented(); }
};

// What the chat history screen asks of its room: the history requests on the room's socket and the
// choices made on a name. The room implements it.
class ChatHistoryRoom : public Protocol {
public:
    virtual void setChildDelegate(ChildViewControllerDelegate* child) = 0;
    virtual ChildViewControllerDelegate* childDelegate() const = 0;
    // Pages of `count` lines older than `time` (ms since 1970; 0: the newest).
    virtual void sendGetPrivateChatMsgWithCount(double time, int count) = 0;
    virtual void sendGetPublicChatMsgWithCount(double time, int count) = 0;
    virtual void sendDelPrivateChatMsg() = 0;
    virtual QString nickName() const = 0;
    virtual void showNameCard(int userId) = 0;
    virtual void sendGiftAndName(int userId, const QString& nickname) = 0;
    virtual void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) = 0;
};
