#include "tests/namecard/profiles_fixture.h"

#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/bundle.h"

#include <QDir>
#include <QFile>

ScopedNicknameLists::ScopedNicknameLists(const QByteArray& nicknames, const QByteArray& words)
{
    const QDir package(Bundle::resourcePath());
    for (const QString& entry : package.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != QLatin1String("nickname.txt") && entry != QLatin1String("words.txt"))
            QFile::link(package.absoluteFilePath(entry), dir_.filePath(entry));
    }
    for (const auto& [name, content] : {std::pair{"nickname.txt", nicknames}, std::pair{"words.txt", words}}) {
        QFile file(dir_.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    package_.emplace("LUVO_RESOURCES", dir_.path());
    LuvoTools::unInitFilterDic();
    LuvoTools::initFilterDic();
}

ScopedNicknameLists::~ScopedNicknameLists()
{
    package_.reset();
    LuvoTools::unInitFilterDic();
}

void ProfilesTest::SetUp()
{
    NameCardTest::SetUp();
    registration = std::make_unique<luvo::devserver::RegistrationService>(accounts);
    registration->install(devServer());
    ASSERT_TRUE(devServer().registrationError().isEmpty()) << devServer().registrationError().toStdString();
}

void ProfilesTest::logInWithRecord(int userId)
{
    logInAs(userId);
    const std::optional<luvo::devserver::DevAccount> account = accounts.account(userId);
    ASSERT_TRUE(account);
    me->gender = account->user.value("gender").toInt();
    me->city = account->user.value("city").toInt();
    me->money = account->user.value("money").toInteger();
    me->mysType = account->user.value("mysType").toInt();
}
