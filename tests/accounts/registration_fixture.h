// The registration screens' tests: the account fixture with the devserver's registration side
// (its SMS outbox), an application that says where a registration ends, and small helpers that
// type as a finger would and wait for a screen's request to be answered.
#pragma once

#include "tests/accounts/accounts_fixture.h"

#include "devserver/areas/registration_handlers.h"
#include "tests/support/scoped_env.h"

#include <QPointer>
#include <QTemporaryDir>

class Button;
class LuvoBaseViewController;

// Knows the screen a registration started from and whether the login screen is on the stack.
class RegistrationEntryPoints : public FakeAccountEntryPoints {
public:
    using FakeAccountEntryPoints::FakeAccountEntryPoints;
    ViewController* viewControllerBefore() const override { return before; }
    bool isLoginViewShowing() const override { return loginShowing; }
    void showTaskRewardViewAfterRegistration() override { *calls << "showTaskRewardViewAfterRegistration"; }

    QPointer<ViewController> before;
    bool loginShowing = false;
};

// The application package with its own word lists: every packaged file but the two lists.
class ScopedWordLists {
public:
    ScopedWordLists(const QByteArray& nicknames, const QByteArray& words);
    ~ScopedWordLists();

private:
    QTemporaryDir dir_;
    std::optional<ScopedEnv> package_;
};

class RegistrationTest : public AccountsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    RegistrationEntryPoints& entry() { return static_cast<RegistrationEntryPoints&>(*account); }

    // Types `text` one character at a time into `field` (each a keystroke).
    void typeKeys(TextField* field, const QString& text);
    // Pastes `text` into `field` in one go.
    void paste(TextField* field, const QString& text);
    // Waits until `screen` has had the answer to the request it just sent.
    void waitForReply(LuvoBaseViewController* screen, qsizetype requestsBefore);
    // Taps `name` and waits for the request it sends to be answered.
    void tapAndWait(LuvoBaseViewController* screen, const QString& name);
    // The code most recently sent to a number.
    QString lastCode(const QString& phoneNum) const;
    // The top screen of the window's navigation stack.
    ViewController* topScreen() const;
    QStringList afterLoginCalls() const;

    std::unique_ptr<luvo::devserver::RegistrationService> registration;
};
