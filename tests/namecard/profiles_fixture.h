// The Me tab and the screens beside it against the profile card's devserver, plus the profile
// updates of the registration service; luvofan (200001) logged in unless a test says otherwise.
#pragma once

#include "devserver/areas/registration_handlers.h"
#include "tests/namecard/namecard_fixture.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>

#include <optional>

// The application package with its own nickname and bad-word lists.
class ScopedNicknameLists {
public:
    ScopedNicknameLists(const QByteArray& nicknames, const QByteArray& words);
    ~ScopedNicknameLists();

private:
    QTemporaryDir dir_;
    std::optional<ScopedEnv> package_;
};

class ProfilesTest : public NameCardTest {
protected:
    void SetUp() override;
    // Logs in as the seed account with its login's record (nickname, gender, city, balance).
    void logInWithRecord(int userId);
    // The top-most visible widget of `Type` named `name`, or nullptr.
    template <class Type>
    Type* visible(const QString& name) const
    {
        for (Type* found : window->findChildren<Type*>(name)) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }

    std::unique_ptr<luvo::devserver::RegistrationService> registration;
};
