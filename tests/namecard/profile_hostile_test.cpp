// The profile card given a user a server should never send: every value of the user's record,
// photos, latest post, medals, props, lucky numbers and tickets replaced by one kind of hostile
// value. The card must open, lay out and show the texts as texts.
#include "platform/uikit/label.h"
#include "tests/namecard/namecard_fixture.h"
#include "tests/support/hostile_records.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

class ProfileHostileTest : public NameCardTest {
protected:
    // The seed's users and profiles, with the entries of `userId` given to `leaf`, in `dir`.
    void writeHostileSeed(int userId, const HostileLeaf& leaf)
    {
        const QDir seed(luvo::devserver::DevServerOptions::defaultSeedDir());
        for (const char* name : {"users.json", "profiles.json"}) {
            QFile in(seed.filePath(name));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            QJsonObject all = QJsonDocument::fromJson(in.readAll()).object();
            const QString listKey = QLatin1String(name) == "users.json" ? "users" : "profiles";
            QJsonArray list = all.value(listKey).toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (list.at(i)["userId"].toInt() == userId)
                    list[i] = replaceLeaves(list.at(i), leaf);
            }
            all[listKey] = list;
            QFile out(dir.filePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<luvo::devserver::ProfileService> hostile;
};

TEST_F(ProfileHostileTest, TheCardOpensWithValuesNoServerShouldSend)
{
    const QList<HostileValues> kinds = hostileValueKinds();
    for (const HostileValues& c : kinds) {
        SCOPED_TRACE(c.name);
        writeHostileSeed(kEverything, c.leaf);
        ASSERT_FALSE(HasFatalFailure());
        hostile = std::make_unique<luvo::devserver::ProfileService>(accounts, *follows, *seats);
        QString error;
        ASSERT_TRUE(hostile->load(dir.path(), &error)) << error.toStdString();
        hostile->install(devServer());
        ASSERT_TRUE(devServer().registrationError().isEmpty()) << devServer().registrationError().toStdString();

        LuvoNameCardViewController* card = openCard(kEverything);
        EXPECT_FALSE(isViewHidden(card->scrollView()));
        if (!c.text.isNull()) {
            EXPECT_TRUE(showsText(c.text)) << "markup is shown as it came, never read as markup";
        }
        screenshot(QStringLiteral("profiles"), QStringLiteral("hostile_card_%1").arg(&c - kinds.data()));
        // Laid out again, as when the card reappears.
        card->layoutView();
        settle();
    }
}
