// Addresses of the group chat service and the one date format it knows.
#pragma once

#include <QString>

class LuvoXMPPHelper {
public:
    // The chat host's domain (the xmpp_domain setting).
    static QString host();
    // "muc.<host>" and "roomagent@muc.<host>".
    static QString groupServiceAddress() { return QStringLiteral("muc.") + host(); }
    static QString groupAgentAddress() { return QStringLiteral("roomagent@muc.") + host(); }
    // "<group>@muc.<host>".
    static QString groupJIDGenerator(qint64 groupNumber);
    // The time (seconds since 1970; 0 for now) as "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in local time.
    static QString dateFormatter(double seconds);
};
