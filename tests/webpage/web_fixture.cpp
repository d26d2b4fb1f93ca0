/*
 * Plays the application around the web page: requests are noted in a list, and asynchronous ones
 * are answered over the main queue from fields the test sets. The fake installs itself when built
 * and uninstalls when destroyed, so it must outlive the screens using it.
 */
#include "tests/webpage/web_fixture.h"

#include "platform/dispatch.h"
#include "platform/message_compose.h"
#include "platform/outside_platforms.h"

#include <QCoreApplication>

FakeWebEntryPoints::FakeWebEntryPoints()
{
    install(this);
}

FakeWebEntryPoints::~FakeWebEntryPoints()
{
    install(nullptr);
}

void FakeWebEntryPoints::updateUnicomInfo(const QString& usermob, std::function<void()> complete)
{
    calls << QStringLiteral("updateUnicomInfo");
    if (!checkResult)
        return;
    // The state is copied now and set before complete runs, so the callback sees the new value;
    // without a checkResult, complete is not called.
    Dispatch::main([this, complete, state = *checkResult] {
        unicom->setState(state);
        if (complete)
            complete();
    });
}

ViewController* FakeWebEntryPoints::makeEnterPhoneNumViewController(int smsType)
{
    calls << QStringLiteral("enterPhoneNum %1").arg(smsType);
    auto* screen = new ViewController;
    screen->setTitle(QStringLiteral("phone %1").arg(smsType));
    return screen;
}

ViewController* FakeWebEntryPoints::makeCompetitionDetailsViewController(int matchId)
{
    calls << QStringLiteral("competitionDetails %1").arg(matchId);
    auto* screen = new ViewController;
    screen->setTitle(QStringLiteral("contest %1").arg(matchId));
    return screen;
}

void FakeWebEntryPoints::getFilePathAsync(const QString& url, std::function<void(const QString&)> onComplete)
{
    calls << QStringLiteral("getFilePathAsync");
    Dispatch::main([onComplete, path = picturePath] { onComplete(path); });
}

OutsidePlatformsReset::OutsidePlatformsReset()
{
    WeChatLibrary::reset();
    QQLibrary::reset();
    WeiboLibrary::reset();
    MessageCompose::setCanSendText(false);
}

OutsidePlatformsReset::~OutsidePlatformsReset()
{
    // A message screen left open is closed as cancelled, so it can't reach into the next test.
    MessageCompose::finish(MessageCompose::Result::Cancelled);
    WeChatLibrary::reset();
    QQLibrary::reset();
    WeiboLibrary::reset();
}
