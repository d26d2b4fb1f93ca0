// What the audience and the user menu ask of the room beyond the room's context: the chat's enter
// line and the chat field's anonymous name, the chat and gift recipients, the kick's question (an
// alert of the room's, whose answer the room hands back to the feature) and the report sheet, and
// the way back to the public chat. The room implements it.
#pragma once

#include "platform/uikit/protocol.h"

#include <QString>
#include <QVariantMap>

class AlertView;

class RoomAudienceHost : public Protocol {
public:
    // The public chat's line for a user who entered (the whole frame).
    virtual void addUserInMessage(const QVariantMap& frame) = 0;
    // The user entered under an anonymous identity: the chat field's placeholder says so.
    virtual void setChatPlaceholder(const QString& text) = 0;
    virtual void sendGiftAndName(int userId, const QString& nickname) = 0;
    virtual void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) = 0;
    // The user menu's chat row: the user becomes the public chat's recipient, the field takes focus.
    virtual void chatWith(int userId, const QString& nickname) = 0;
    // Shows the alert asking `title` (Cancel, OK); its answer comes back to the feature
    // (RoomAudience::kickConfirmed). Null when none showed.
    virtual AlertView* showConfirmAlert(const QString& title) = 0;
    virtual void reportUser(int userId) = 0;
    virtual void onPublicChatBtnClicked() = 0;
};
