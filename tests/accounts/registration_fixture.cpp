#include "tests/accounts/registration_fixture.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/bundle.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

#include <QDir>
#include <QFile>

ScopedWordLists::ScopedWordLists(const QByteArray& nicknames, const QByteArray& words)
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
    // Built again from these lists, as the start-up's word-filter step builds it.
    LuvoTools::unInitFilterDic();
    LuvoTools::initFilterDic();
}

ScopedWordLists::~ScopedWordLists()
{
    package_.reset();
    LuvoTools::unInitFilterDic();
}

void RegistrationTest::SetUp()
{
    AccountsTest::SetUp();
    // The same calls list, with the registration's ends known.
    account.reset();
    account = std::make_unique<RegistrationEntryPoints>(&app->calls);
    registration = std::make_unique<luvo::devserver::RegistrationService>(accounts);
    registration->install(server());
}

void RegistrationTest::TearDown()
{
    registration.reset();
    AccountsTest::TearDown();
}

void RegistrationTest::typeKeys(TextField* field, const QString& text)
{
    field->becomeFirstResponder();
    for (QChar c : text)
        type(QString(c));
}

void RegistrationTest::paste(TextField* field, const QString& text)
{
    field->becomeFirstResponder();
    type(text);
}

void RegistrationTest::waitForReply(LuvoBaseViewController* screen, qsizetype requestsBefore)
{
    QPointer<LuvoBaseViewController> guard(screen);
    waitFor([&] { return server().requestCount() > requestsBefore && (!guard || !guard->loadingView()); });
    drainMainQueue();
}

void RegistrationTest::tapAndWait(LuvoBaseViewController* screen, const QString& name)
{
    const qsizetype before = server().requestCount();
    tap(name);
    waitForReply(screen, before);
}

QString RegistrationTest::lastCode(const QString& phoneNum) const
{
    const QList<luvo::devserver::SmsMessage> outbox = registration->outbox();
    for (auto it = outbox.rbegin(); it != outbox.rend(); ++it) {
        if (it->phoneNum == phoneNum)
            return it->code;
    }
    return {};
}

ViewController* RegistrationTest::topScreen() const
{
    NavigationController* nav = app->nav;
    return nav ? nav->topViewController() : nullptr;
}

QStringList RegistrationTest::afterLoginCalls() const
{
    QStringList steps;
    for (const QString& call : app->calls) {
        if (!call.startsWith(QLatin1String("setUserDetailInfo")) &&
            call != QLatin1String("showTaskRewardViewAfterRegistration"))
            steps << call;
    }
    return steps;
}
