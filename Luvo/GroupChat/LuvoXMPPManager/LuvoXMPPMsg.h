// The records the manager's events carry, rooted at LuvoXMPPMsg.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"

#include "platform/xmpp/xml_element.h"

#include <QList>

class LuvoXMPPMsg : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(uint, msgType)
    LUVO_FIELD(QString, to)   // user part of the stanza's `to`
    LUVO_FIELD(QString, from) // user part of the stanza's `from` (the group number in group notices)

public:
    LuvoXMPPMsg() = default;
    // `to` and `from` from the stanza's addresses.
    void initWithMsg(const XmlElementPtr& stanza);
};

// Makes a record of class T with `to` and `from` taken from `stanza` (none: both empty).
template <class T>
std::shared_ptr<T> makeXMPPMsg(const XmlElementPtr& stanza = nullptr, uint msgType = 0)
{
    auto record = std::make_shared<T>();
    if (stanza)
        record->initWithMsg(stanza);
    record->msgType = msgType;
    return record;
}

class LuvoXMPPCreatedGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
public:
    LuvoXMPPGroupObjectPtr group;
};
class LuvoXMPPGroupDetailInfoMsg : public LuvoXMPPCreatedGroupMsg {
    Q_GADGET
    LUVO_OBJECT
};

class LuvoXMPPSearchGroupMsg : public LuvoXMPPCreatedGroupMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, rltCount)
public:
    QList<LuvoXMPPGroupObjectPtr> ownerGroup;
};

class LuvoXMPPEnteredGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID)
    LUVO_FIELD(int, unreadMsgCount)
};

class LuvoXMPPErrorMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, errorCode)
    LUVO_FIELD(QString, errorTitle)
    LUVO_FIELD(QString, errorDesc)
    // What the failed request was about, from its tracking record (0: it named none), so that a
    // screen tells its own failures from another's.
    LUVO_FIELD(int, groupID)
    LUVO_FIELD(int, applicationID)
};
using LuvoXMPPErrorMsgPtr = std::shared_ptr<LuvoXMPPErrorMsg>;

class LuvoXMPPGroupListMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId) // whose groups these are (0 for recommendations)
public:
    QList<LuvoXMPPGroupObjectPtr> groupList;
};
class LuvoXMPPRecommendGroupListMsg : public LuvoXMPPGroupListMsg {
    Q_GADGET
    LUVO_OBJECT
};

class LuvoXMPPAppliedJoinGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID)
};

class LuvoXMPPApplyJoinGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID)
    LUVO_FIELD(QString, groupName)
    LUVO_FIELD(int, applicationID) // the applicant's user id
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(QString, desc)
    LUVO_FIELD(double, date)
};
using LuvoXMPPApplyJoinGroupMsgPtr = std::shared_ptr<LuvoXMPPApplyJoinGroupMsg>;

class LuvoXMPPApproveJoinGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, application)
    LUVO_FIELD(int, groupID) // the group the event is about
public:
    LuvoXMPPGroupObjectPtr group;
};
class LuvoXMPPDenyJoinGroupMsg : public LuvoXMPPApproveJoinGroupMsg {
    Q_GADGET
    LUVO_OBJECT
};
class LuvoXMPPApprovedJoinGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID)
    LUVO_FIELD(int, applicationID) // the applicant's user id
};
class LuvoXMPPDeniedJoinGroupMsg : public LuvoXMPPApprovedJoinGroupMsg {
    Q_GADGET
    LUVO_OBJECT
};

class LuvoXMPPMemberListMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
    LUVO_FIELD(int, owner)
    LUVO_FIELD(QVariantList, admins)
    LUVO_FIELD(QVariantList, members)
};

class LuvoXMPPConfiguredGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
public:
    LuvoXMPPGroupObjectPtr group;
};

class LuvoXMPPConfigureGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
    LUVO_FIELD(int, code)
};

class LuvoXMPPChangeGroupMemberNicknameMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(int, groupID)
    LUVO_FIELD(QString, nickname)
};

class LuvoXMPPDestroiedGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
};

class LuvoXMPPDestroyGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
public:
    LuvoXMPPGroupObjectPtr group;
};
class LuvoXMPPKickGroupMsg : public LuvoXMPPDestroyGroupMsg {
    Q_GADGET
    LUVO_OBJECT
};
class LuvoXMPPBeKickedGroupMsg : public LuvoXMPPDestroyGroupMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, actor)
};
class LuvoXMPPQuitGroupMsg : public LuvoXMPPDestroyGroupMsg {
    Q_GADGET
    LUVO_OBJECT
};

class LuvoXMPPKickedGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
    LUVO_FIELD(bool, isKicked)
};
class LuvoXMPPQuittedGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
};

class LuvoXMPPFetchMemberDetailInfoMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
public:
    LuvoXMPPMemberObjPtr member;
};

class LuvoXMPPSetPushNotificationTypeMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, groupID) // the group the event is about
    LUVO_FIELD(uint, notificationType)
};
class LuvoXMPPLoginMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
};

class LuvoXMPPCheckJoinGroupMsg : public LuvoXMPPMsg {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(bool, couldApply)
};
