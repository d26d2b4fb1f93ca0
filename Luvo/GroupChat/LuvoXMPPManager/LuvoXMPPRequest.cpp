#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"

#include <QHash>
#include <QPair>

namespace LuvoXMPPRequest {

LuvoXMPPErrorMsgPtr Failure::error(int groupId, int applicationId) const
{
    LuvoXMPPErrorMsgPtr record;
    if (reply)
        record = errorProcessor(reply->elementForName(QStringLiteral("error")));
    if (!record) {
        record = makeXMPPMsg<LuvoXMPPErrorMsg>(reply);
        record->errorCode = reply ? 0 : kNoReplyCode;
    }
    record->groupID = groupId;
    record->applicationID = applicationId;
    return record;
}

LuvoXMPPErrorMsgPtr errorProcessor(const XmlElementPtr& error)
{
    if (!error)
        return nullptr;
    static const QHash<int, QPair<QString, QString>> texts = {
        {404, {QStringLiteral("房间不存在"), QStringLiteral("房间不存在")}},
        {407, {QStringLiteral("你不是群成员"), QStringLiteral("不是成员不能进入,必须先申请。")}},
        {-3,
         {QStringLiteral("演员等级大于三级的才能建群，请加油升级！"),
          QStringLiteral("演员等级大于三级的才能建群，请加油升级！")}},
        {-4, {QStringLiteral("请绑定手机"), QStringLiteral("请绑定手机")}},
        {-5, {QStringLiteral("名字已存在"), QStringLiteral("名字已存在")}},
        {-6, {QStringLiteral("你已经建了三个群了，不能再建了。"), QStringLiteral("你已经建了三个群了，不能再建了。")}},
        {-7, {QStringLiteral("你已经加入该群了"), QStringLiteral("你已经加入该群了")}},
        {-8,
         {QStringLiteral("你已经加入5个群了，不能申请加入新的群"),
          QStringLiteral("你已经加入5个群了，不能申请加入新的群")}},
        {-9, {QStringLiteral("你申请加入的群已满"), QStringLiteral("你申请加入的群已满")}},
    };
    auto record = makeXMPPMsg<LuvoXMPPErrorMsg>();
    record->errorCode = error->attributeIntValue(QStringLiteral("code"));
    if (const auto it = texts.find(record->errorCode); it != texts.end()) {
        record->errorTitle = it->first;
        record->errorDesc = it->second;
    }
    return record;
}

} // namespace LuvoXMPPRequest
