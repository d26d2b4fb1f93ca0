// The login screen's requests without widgets: the unified login with its reply sorted into what
// the screen does next, and an outside platform's registration with its reply turned into the new
// user's records. The screen holds one source as its child; replies come back only while it lives.
//
//   source_ = new LuvoLoginSource(this);
//   source_->login(param, [this, param](LuvoLoginSource::Outcome outcome, int tagCode, const QVariantMap& reply) {
//       ...
//   });
//
// Main thread only.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class HttpRequestOpenPlatformRegisterParam;
class HttpRequestUnifiedLoginParam;

class LuvoLoginSource : public QObject {
    Q_OBJECT
public:
    // Reply codes of the login functions.
    static constexpr int kTagWrongPassword = 1030102;
    static constexpr int kTagNotRegistered = 1070103;
    static constexpr int kTagAccountRefused = 1130104;

    enum class Outcome {
        NoReply,       // nothing readable came back
        WrongPassword, // the name and password were refused, or the account is not known
        NotRegistered, // an outside account the server does not know yet: register it
        Failed,        // any other code
        Success,
    };

    // What a registration's reply holds.
    struct Registration {
        QVariantList followArray;               // the recommended rooms' hosts, as user records
        std::optional<QVariantMap> loginResult; // the new user's login; none: the server made none
        int canInvite = 0;
    };

    explicit LuvoLoginSource(QObject* parent = nullptr);

    // What a login reply's TagCode means for a login of `loginType`.
    static Outcome outcomeOf(int tagCode, int loginType);
    static Registration registrationFrom(const QVariantMap& reply);

    void login(std::shared_ptr<HttpRequestUnifiedLoginParam> param,
               std::function<void(Outcome outcome, int tagCode, const QVariantMap& reply)> done);
    // `done` gets nothing when the registration failed.
    void registration(std::shared_ptr<HttpRequestOpenPlatformRegisterParam> param,
                      std::function<void(const std::optional<Registration>& registration)> done);
};
