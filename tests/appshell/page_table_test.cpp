// The package's page table against the application's screens: every screen has its row, so the
// behaviour collector records its page views, and every row names a screen.
#include "Luvo/Common/LuvoAreaViewController.h"
#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/Family/LuvoFamilyHonorViewController.h"
#include "Luvo/Family/LuvoFamilyLeadersViewController.h"
#include "Luvo/Family/LuvoFamilyListViewController.h"
#include "Luvo/Family/LuvoFamilyRankingViewController.h"
#include "Luvo/GroupChat/LuvoAddGroupViewController.h"
#include "Luvo/GroupChat/LuvoApplyGroupViewController.h"
#include "Luvo/GroupChat/LuvoGroupChatViewController.h"
#include "Luvo/GroupChat/LuvoGroupCreateViewController.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoGroupMemberViewController.h"
#include "Luvo/GroupChat/LuvoGroupSearchResultViewController.h"
#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"
#include "Luvo/GroupChat/LuvoMyGroupViewController.h"
#include "Luvo/HDRoom/HDVideoViewController.h"
#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoGetVerificationCodeViewController.h"
#include "Luvo/LoginRegistration/LuvoIAPViewController.h"
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationViewController.h"
#include "Luvo/LoginRegistration/LuvoResetPasswordViewController.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/NameCard/LuvoFansAndFollowsViewController.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NameCard/LuvoMySettingViewController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "Luvo/NameCard/LuvoReportViewController.h"
#include "Luvo/NameCard/LuvoServiceViewController.h"
#include "Luvo/NewMain/home/LuvoAreaSelectionViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionAreaViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionRankingViewController.h"
#include "Luvo/NewMain/home/LuvoDiscoverViewController.h"
#include "Luvo/NewMain/home/LuvoForecastViewController.h"
#include "Luvo/NewMain/home/LuvoGameViewController.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/NewMain/home/LuvoLookedHistoryViewController.h"
#include "Luvo/NewMain/home/LuvoMoreCategoriesViewController.h"
#include "Luvo/NewMain/home/LuvoPartViewController.h"
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "Luvo/NewMain/home/LuvoSignUpViewController.h"
#include "Luvo/NewMain/home/LuvoStarLevelViewController.h"
#include "Luvo/NewMain/home/RankingViewController.h"
#include "Luvo/News/LuvoHotShotsViewController.h"
#include "Luvo/News/LuvoMyNewsViewController.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "Luvo/News/LuvoRewardTop20ViewController.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "Luvo/RoomRedPacket/LuvoDeliverRedPaperViewController.h"
#include "Luvo/RoomRedPacket/LuvoRedPaperDetailViewController.h"
#include "Luvo/RoomRedPacket/LuvoRedPaperListViewController.h"
#include "Luvo/RoomSeats/LuvoTACarViewController.h"
#include "Luvo/Setting/FeedbackViewController.h"
#include "Luvo/Setting/LuvoAboutMeViewController.h"
#include "Luvo/Setting/LuvoAnimSettingViewController.h"
#include "Luvo/Setting/LuvoBindAccountViewController.h"
#include "Luvo/Setting/LuvoDynamicMessageViewController.h"
#include "Luvo/Setting/LuvoPasswordViewController.h"
#include "Luvo/Setting/LuvoSettingsViewController.h"
#include "Luvo/Setting/LuvoTaskListViewController.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "Luvo/roomMore/LuvoFansRankViewController.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"
#include "Luvo/roomMore/LuvoLuckyDrawViewController.h"
#include "Luvo/roomMore/LuvoVODViewController.h"
#include "platform/bundle.h"
#include "tests/appshell/shell_fixture.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// A screen class with the name it is written under.
struct ScreenClass {
    const char* name;
    const QMetaObject* meta;
};
#define SCREEN(Class)                                                                                                  \
    ScreenClass                                                                                                        \
    {                                                                                                                  \
#Class, &Class::staticMetaObject                                                                               \
    }

// Every screen of the application.
const ScreenClass kScreens[] = {
    SCREEN(FeedbackViewController),
    SCREEN(HDVideoViewController),
    SCREEN(LuvoAboutMeViewController),
    SCREEN(LuvoAddGroupViewController),
    SCREEN(LuvoAnimSettingViewController),
    SCREEN(LuvoApplyGroupViewController),
    SCREEN(LuvoAreaSelectionViewController),
    SCREEN(LuvoAreaViewController),
    SCREEN(LuvoBindAccountViewController),
    SCREEN(LuvoChatHistoryViewController),
    SCREEN(LuvoCompetitionAreaViewController),
    SCREEN(LuvoCompetitionDetailsViewController),
    SCREEN(LuvoCompetitionRankingViewController),
    SCREEN(LuvoDeliverRedPaperViewController),
    SCREEN(LuvoDiscoverViewController),
    SCREEN(LuvoDynamicMessageViewController),
    SCREEN(LuvoEnterPhoneNumViewController),
    SCREEN(LuvoFamilyDetailsViewController),
    SCREEN(LuvoFamilyHonorViewController),
    SCREEN(LuvoFamilyLeadersViewController),
    SCREEN(LuvoFamilyListViewController),
    SCREEN(LuvoFamilyRankingViewController),
    SCREEN(LuvoFansAndFollowsViewController),
    SCREEN(LuvoFansRankViewController),
    SCREEN(LuvoForecastViewController),
    SCREEN(LuvoGameViewController),
    SCREEN(LuvoGetVerificationCodeViewController),
    SCREEN(LuvoGiftRankViewController),
    SCREEN(LuvoGroupChatViewController),
    SCREEN(LuvoGroupCreateViewController),
    SCREEN(LuvoGroupDetailViewController),
    SCREEN(LuvoGroupMemberViewController),
    SCREEN(LuvoGroupSearchResultViewController),
    SCREEN(LuvoGroupSelectViewController),
    SCREEN(LuvoHomeViewController),
    SCREEN(LuvoHotShotsViewController),
    SCREEN(LuvoIAPViewController),
    SCREEN(LuvoLoginViewController),
    SCREEN(LuvoLookedHistoryViewController),
    SCREEN(LuvoLuckyDrawViewController),
    SCREEN(LuvoMeViewController),
    SCREEN(LuvoMoreCategoriesViewController),
    SCREEN(LuvoMyFollowController),
    SCREEN(LuvoMyGroupViewController),
    SCREEN(LuvoMyNewsViewController),
    SCREEN(LuvoMySettingViewController),
    SCREEN(LuvoNameCardViewController),
    SCREEN(LuvoNewsDetailViewController),
    SCREEN(LuvoPartViewController),
    SCREEN(LuvoPasswordViewController),
    SCREEN(LuvoPublishNewsViewController),
    SCREEN(LuvoRedPaperDetailViewController),
    SCREEN(LuvoRedPaperListViewController),
    SCREEN(LuvoRegistrationSuccessViewController),
    SCREEN(LuvoRegistrationViewController),
    SCREEN(LuvoRelatedNewsViewController),
    SCREEN(LuvoReportViewController),
    SCREEN(LuvoResetPasswordViewController),
    SCREEN(LuvoRewardTop20ViewController),
    SCREEN(LuvoSearchViewController),
    SCREEN(LuvoServiceViewController),
    SCREEN(LuvoSettingsViewController),
    SCREEN(LuvoShareViewController),
    SCREEN(LuvoSignUpViewController),
    SCREEN(LuvoStarLevelViewController),
    SCREEN(LuvoTACarViewController),
    SCREEN(LuvoTaskListViewController),
    SCREEN(LuvoUnicomOrderViewController),
    SCREEN(LuvoUserMessageListViewController),
    SCREEN(LuvoVODViewController),
    SCREEN(LuvoWebViewController),
    SCREEN(RankingViewController),
    SCREEN(VideoChatViewController),
};
#undef SCREEN

// An object that reports a screen's class as its own, as that screen would when it shows.
class AsScreen : public QObject {
public:
    explicit AsScreen(const QMetaObject* meta) : meta_(meta) {}
    const QMetaObject* metaObject() const override { return meta_; }

private:
    const QMetaObject* meta_;
};

// The package's table read as its file stands: each key with its page id.
QMap<QString, QString> packagePageTable()
{
    QMap<QString, QString> rows;
    QFile file(Bundle::pathForResource(QStringLiteral("LuvoViewControllerList"), QStringLiteral("plist")));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QXmlStreamReader xml(&file);
    QString key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"key")
            key = xml.readElementText();
        else if (xml.name() == u"string")
            rows.insert(key, xml.readElementText());
    }
    return rows;
}

class PageTableTest : public ShellTest {};

TEST_F(PageTableTest, EveryScreenHasItsRowAndEveryRowAScreen)
{
    const QMap<QString, QString> table = packagePageTable();
    ASSERT_FALSE(table.isEmpty());
    LuvoDataCollector collector; // the table the package ships
    QSet<QString> screens;
    for (const ScreenClass& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        // A class without its own meta-object would report its base's name: its page views
        // would go under another screen's row, or none.
        ASSERT_STREQ(screen.meta->className(), screen.name);
        EXPECT_TRUE(table.contains(QLatin1String(screen.name)));
        const AsScreen shown(screen.meta);
        EXPECT_TRUE(collector.viewDidAppear(&shown));
        screens.insert(QLatin1String(screen.name));
    }
    for (auto row = table.cbegin(); row != table.cend(); ++row)
        EXPECT_TRUE(screens.contains(row.key())) << row.key().toStdString() << " names no screen";
    const QList<QString> ids = table.values();
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "two screens share a page id";
}

} // namespace
