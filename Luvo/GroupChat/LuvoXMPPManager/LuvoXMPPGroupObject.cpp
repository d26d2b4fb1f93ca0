#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPGroupObject.h"

bool LuvoXMPPGroupObject::isMember(int userId) const
{
    for (const QVariant& member : members) {
        if (member.toLongLong() == userId)
            return true;
    }
    return false;
}

LuvoXMPPGroupObjectPtr groupFromListItem(const XmlElementPtr& item)
{
    auto group = std::make_shared<LuvoXMPPGroupObject>();
    group->name = item->attributeStringValue(QStringLiteral("name"));
    group->groupID = item->attributeIntValue(QStringLiteral("id"));
    group->count = item->attributeIntValue(QStringLiteral("count"));
    group->max = item->attributeIntValue(QStringLiteral("max"));
    group->createuserid = item->attributeIntValue(QStringLiteral("createuserid"));
    group->desc = item->attributeStringValue(QStringLiteral("desc"));
    group->portrait = item->attributeStringValue(QStringLiteral("portrait"));
    group->date = item->attributeDoubleValue(QStringLiteral("date"));
    return group;
}
