// The group record (an entry of the group list, of the remembered groups and of the group lists
// events carry) and the member profile. Plain data; the manager fills them.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include "platform/xmpp/xml_element.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

class LuvoXMPPGroupObject : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    // The order is the order of the members of the remembered record's JSON.
    LUVO_FIELD(int, groupID)
    LUVO_FIELD(QString, name)
    LUVO_FIELD(int, createuserid)
    LUVO_FIELD(int, max)
    LUVO_FIELD(QString, desc)
    LUVO_FIELD(QString, portrait)
    LUVO_FIELD(double, date)
    LUVO_FIELD(int, count)
    LUVO_FIELD(uint, pushType)
    LUVO_FIELD(QVariantList, members)
    LUVO_FIELD(bool, isOwner)
    LUVO_FIELD(bool, isEntered)
    LUVO_FIELD(bool, isNickSet)
    LUVO_FIELD(uint, status) // remembered status: 0 member, 1 destroyed, 2 kicked

public:
    // `isOwner` names the field, so the test of a user id takes this name.
    bool isOwnerId(int userId) const { return userId == createuserid; }
    bool isMember(int userId) const;
};
using LuvoXMPPGroupObjectPtr = std::shared_ptr<LuvoXMPPGroupObject>;

// The group record of an <item> of a group list (the user's own or another user's): name, number,
// members and room, owner, description, portrait, date.
LuvoXMPPGroupObjectPtr groupFromListItem(const XmlElementPtr& item);

class LuvoXMPPMemberObj : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userid)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, gender)
    LUVO_FIELD(QString, pp_128)
    LUVO_FIELD(int, richLevel)
    LUVO_FIELD(int, actorLevel)
    LUVO_FIELD(QDateTime, lastUpdate)
    LUVO_FIELD(QVariantMap, nicknames) // group number (as text) -> nickname in that group
public:
    // Whether `nicknames` was ever filled (a filled map may be empty); a profile without it is
    // asked for again.
    bool hasNicknames = false;
};
using LuvoXMPPMemberObjPtr = std::shared_ptr<LuvoXMPPMemberObj>;
