// The devserver's families: the membership table behind joins and quits.
#include "tests/family/family_fixture.h"

using luvo::devserver::kMemberStateApplied;
using luvo::devserver::kMemberStateMember;

class FamilyServiceTest : public FamilyTest {
protected:
    int call(std::function<void(LuvoFamilyHomeDataSource&, std::function<void(int)>)> request, int familyId)
    {
        LuvoFamilyHomeDataSource source(familyId);
        int code = -2;
        request(source, [&](int c) { code = c; });
        waitFor([&] { return code != -2; });
        return code;
    }
};

TEST_F(FamilyServiceTest, JoinAndQuitCodes)
{
    struct Case {
        const char* name;
        int familyId, memberState, memberGrade; // before
        bool join;                              // else quit, both on family 1
        int code;
        int familyAfter, stateAfter;
    };
    const Case cases[] = {
        {"join as an outsider", 0, 0, 0, true, 0, kRichFamily, kMemberStateApplied},
        {"join while a member", 4, kMemberStateMember, 1, true, luvo::devserver::kTagCodeInAFamily, 4,
         kMemberStateMember},
        {"join again", kRichFamily, kMemberStateApplied, 0, true, luvo::devserver::kTagCodeAppliedAlready, kRichFamily,
         kMemberStateApplied},
        {"join instead", 4, kMemberStateApplied, 0, true, 0, kRichFamily, kMemberStateApplied},
        {"quit as a member", kRichFamily, kMemberStateMember, 1, false, 0, 0, 0},
        {"quit as grade 2", kRichFamily, kMemberStateMember, 2, false, luvo::devserver::kTagCodeCannotQuit, kRichFamily,
         kMemberStateMember},
        {"quit while pending", kRichFamily, kMemberStateApplied, 0, false, luvo::devserver::kTagCodeCannotQuit,
         kRichFamily, kMemberStateApplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        families->setMembership(kLuvofan, c.familyId, c.memberState, c.memberGrade);
        const int code = call(
            [&](LuvoFamilyHomeDataSource& source, std::function<void(int)> done) {
                if (c.join)
                    source.requestJoin(done);
                else
                    source.requestQuit(done);
            },
            kRichFamily);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(families->familyOf(kLuvofan), c.familyAfter);
        EXPECT_EQ(families->memberState(kLuvofan), c.stateAfter);
    }
}

TEST_F(FamilyServiceTest, TheFamilyRecordCarriesSortedPricesAndJoinedPictures)
{
    LuvoFamilyHomeDataSource source(kRichFamily);
    bool done = false;
    source.requestFamilyInfo([&](bool ok) {
        EXPECT_TRUE(ok);
        done = true;
    });
    waitFor([&] { return done; });
    const std::shared_ptr<FamilyInfo> family = source.familyInfo();
    ASSERT_TRUE(family->medalInfo);
    QList<int> periods;
    for (const auto& price : LuvoFamilyHomeDataSource::pricesOf(*family->medalInfo))
        periods << price->period;
    EXPECT_EQ(periods, (QList<int>{1, 3, 6, 12, 24}));
    const auto leaders = LuvoFamilyHomeDataSource::leadersOf(*family);
    ASSERT_EQ(leaders.size(), 6);
    EXPECT_EQ(leaders.first()->userId, 310001);
    EXPECT_TRUE(leaders.first()->portraitUrl.endsWith("/families/portrait/310001_128.png"))
        << leaders.first()->portraitUrl.toStdString();
    EXPECT_TRUE(family->familyPosterUrl.endsWith("/families/poster/f1_222.png"));
    EXPECT_EQ(family->familyLeader, QStringLiteral("鹿群族长"));
}
