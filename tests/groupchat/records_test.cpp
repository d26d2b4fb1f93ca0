// The group record's JSON form, the event records' addresses and the error map.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include <gtest/gtest.h>

TEST(GroupRecordTest, JsonRoundTripKeepsEveryField)
{
    LuvoXMPPGroupObject group;
    group.groupID = 100;
    group.name = QStringLiteral("群 & <friends>");
    group.createuserid = 42;
    group.max = 50;
    group.desc = QStringLiteral("desc");
    group.portrait = QStringLiteral("http://p/1.png");
    group.date = 1.5;
    group.count = 3;
    group.pushType = 2;
    group.members = {42, 43};
    group.isOwner = true;
    group.isEntered = true;
    group.isNickSet = true;
    group.status = 2;
    LuvoXMPPGroupObject back;
    setJSONObjectValue(group.getJSONString(), back);
    EXPECT_EQ(back.getJSONString(), group.getJSONString());
    EXPECT_EQ(back.status, 2u);
    EXPECT_EQ(back.pushType, 2u);
    EXPECT_TRUE(back.isMember(43));
    EXPECT_FALSE(LuvoXMPPGroupObject().isMember(0));
    EXPECT_TRUE(back.isOwnerId(42));
}

TEST(GroupRecordTest, ARecordFromAMemberSeatNamesTheGroup)
{
    const XmlElementPtr presence = XmlElement::parse(R"(<presence from="100@muc.h/43" to="42@h/iOS"/>)");
    const auto msg = makeXMPPMsg<LuvoXMPPQuitGroupMsg>(presence);
    EXPECT_EQ(msg->from, "100");
    EXPECT_EQ(msg->to, "42");
}

TEST(GroupRecordTest, ErrorMapGivesTheServiceTextsForKnownCodes)
{
    const struct {
        const char* error;
        int code;
        QString title;
        bool sameDesc;
    } cases[] = {
        {R"(<error code="404"/>)", 404, QStringLiteral("房间不存在"), true},
        {R"(<error code="407"/>)", 407, QStringLiteral("你不是群成员"), false},
        {R"(<error code="-3"/>)", -3, QStringLiteral("演员等级大于三级的才能建群，请加油升级！"), true},
        {R"(<error code="-9"/>)", -9, QStringLiteral("你申请加入的群已满"), true},
        {R"(<error code="-2"/>)", -2, QString(), true},
        {R"(<error/>)", 0, QString(), true},
    };
    for (const auto& c : cases) {
        const LuvoXMPPErrorMsgPtr e = LuvoXMPPRequest::errorProcessor(XmlElement::parse(c.error));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCode, c.code) << c.error;
        EXPECT_EQ(e->errorTitle, c.title) << c.error;
        EXPECT_EQ(e->errorDesc == e->errorTitle, c.sameDesc) << c.error;
    }
    EXPECT_FALSE(LuvoXMPPRequest::errorProcessor(nullptr));
}
