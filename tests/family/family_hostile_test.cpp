// The family screens given records a server should never send: every value of a family replaced
// by a number out of any integer's range, a text of a hundred thousand characters, markup, or a
// value of the wrong kind. Each screen must open, lay out and show the texts as texts.
#include "Luvo/Family/LuvoFamilyHonorViewController.h"
#include "Luvo/Family/LuvoFamilyLeadersViewController.h"
#include "Luvo/Family/LuvoFamilyRankingViewController.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/family/family_fixture.h"
#include "tests/support/hostile_records.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

class FamilyHostileTest : public FamilyTest {
protected:
    // Serves the seed's families with every value of family 1 (its record, leaders, honours, medal
    // prices and hosts) and of the rich users given to `leaf`.
    void serveHostileFamilies(const HostileLeaf& leaf)
    {
        QFile seed(QDir(luvo::devserver::DevServerOptions::defaultSeedDir()).filePath("families.json"));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        QJsonObject all = QJsonDocument::fromJson(seed.readAll()).object();
        QJsonArray families = all.value("families").toArray();
        families[0] = replaceLeaves(families.at(0), leaf);
        all["families"] = families;
        all["richUsers"] = replaceLeaves(all.value("richUsers"), leaf);
        QFile file(dir.filePath("families.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        file.close();
        hostile = std::make_unique<luvo::devserver::FamilyService>(accounts, *wallet);
        QString error;
        ASSERT_TRUE(hostile->load(dir.path(), &error)) << error.toStdString();
        hostile->install(devServer());
        ASSERT_TRUE(devServer().registrationError().isEmpty()) << devServer().registrationError().toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<luvo::devserver::FamilyService> hostile;
};

TEST_F(FamilyHostileTest, EveryScreenOpensWithValuesNoServerShouldSend)
{
    const QList<HostileValues> kinds = hostileValueKinds();
    for (const HostileValues& c : kinds) {
        SCOPED_TRACE(c.name);
        serveHostileFamilies(c.leaf);
        ASSERT_FALSE(HasFatalFailure());

        LuvoFamilyListViewController* list = openList();
        EXPECT_FALSE(list->families()->families().isEmpty());

        LuvoFamilyDetailsViewController* home = openHome(kRichFamily);
        ASSERT_NE(home->topInfoView(), nullptr);
        if (!c.text.isNull()) {
            EXPECT_TRUE(showsText(c.text)) << "markup is shown as it came, never read as markup";
        }
        screenshot(QStringLiteral("family"), QStringLiteral("hostile_home_%1").arg(&c - kinds.data()));

        home->onLeadersBtnClicked();
        settle();
        EXPECT_NE(qobject_cast<LuvoFamilyLeadersViewController*>(home->navigationController()->topViewController()),
                  nullptr);
        home->navigationController()->popViewController(false);
        settle();
        home->onHonorBtnClicked();
        settle();
        EXPECT_NE(qobject_cast<LuvoFamilyHonorViewController*>(home->navigationController()->topViewController()),
                  nullptr);
        home->navigationController()->popViewController(false);
        settle();

        auto* ranking = new LuvoFamilyRankingViewController;
        ranking->setFamilyId(kRichFamily);
        openScreen(ranking);
        settleRequests();
        ranking->onMonthRankButtonClicked(ranking->periodButton(LuvoFamilyRankingViewController::Period::Month));
        settleRequests();
        EXPECT_NE(ranking->rankingTableView(), nullptr);
    }
}
