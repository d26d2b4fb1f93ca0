// One of the room's chat pages as the chat feature sees it: every kind of line it writes, emptying
// before a reconnection, the end of its reports as the room goes, and what the page tells (it has
// loaded, a name or a link was tapped). The page renderer in a browser view (Luvo/RoomChat's
// ChatWebViewManager) implements it; the room makes the pages and hands them to the chat feature,
// which so links no browser. Main thread only.
#pragma once

#include "Luvo/RoomFeature/ChatLineHtml.h"
#include "Luvo/RoomFeature/RoomChatLines.h"

#include "platform/uikit/protocol.h"

#include <QString>
#include <QVariantMap>

class RoomChatPageDelegate : public Protocol {
public:
    virtual void onPageLoaded() {}
    virtual void onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys) {}
    virtual void onEventClicked(int event) {}
};

class RoomChatPage : public RoomChatLines {
public:
    virtual void setDelegate(RoomChatPageDelegate* delegate) = 0;

    virtual void addSystemMessageAndAddition(const QString& text, const QString& addition = QString()) = 0;
    virtual void addChatMessage(const QVariantMap& frame) = 0;
    virtual void addGiftMessageIcon(const QVariantMap& frame, const QString& icon) = 0;
    // A comment an HD viewer wrote (10010300).
    virtual void addSubtitleMessage(const QVariantMap& frame) = 0;
    virtual void addSystemAlertMessage(const QVariantMap& frame) = 0;
    virtual void addUserInMessage(const QVariantMap& frame) = 0;
    virtual void addAwardMessage(const QVariantMap& frame) = 0;
    virtual void addLuckyStarMessageIcon(const QVariantMap& frame, const QString& icon) = 0;
    virtual void addSilenceMessageBy(const ChatPerson& silenced, const ChatPerson& by) = 0;
    virtual void addKickMessageByWithTime(const ChatPerson& kicked, const ChatPerson& by, int minutes) = 0;
    virtual void clear() = 0;
    // Before the owner goes: no more scrolling, no more reports.
    virtual void unInit() = 0;
};
