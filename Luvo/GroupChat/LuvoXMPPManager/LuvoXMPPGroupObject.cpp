#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"

bool LuvoXMPPGroupObject::isMember(int userId) const
{
    for (const QVariant& member : members) {
        if (member.toLongLong() == userId)
            return true;
    }
    return false;
}
