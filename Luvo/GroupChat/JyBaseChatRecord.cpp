#include "Luvo/GroupChat/JyBaseChatRecord.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

int JyBaseChatRecord::currentUserId()
{
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    return me ? me->userId : 0;
}

void JySenderDetails::padInfo(const QVariantMap& info)
{
    if (info.contains(QStringLiteral("gender")))
        gender_ = info.value(QStringLiteral("gender")).toInt() == 1 ? 1 : 0;
    if (info.contains(QStringLiteral("headicon")))
        strHeadIcon_ = info.value(QStringLiteral("headicon")).toString();
    if (info.contains(QStringLiteral("nickname")))
        strNickname_ = info.value(QStringLiteral("nickname")).toString();
}
