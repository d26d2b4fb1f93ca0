// The server's links between the user's account and a QQ account, a Sina Weibo account and a phone
// number: bind and unbind QQ and Sina Weibo, and the list, merged with the tokens this device holds
// into the three rows of the bound-accounts screen.
//
//   AccountBindingManager::getBindAccount(
//       [this](const std::optional<QList<BindingInfo>>& rows, LuvoRequest::Ending ended) { ... });
//
// Each operation sends one request on the global queue and calls its completion on the main
// queue. Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class OtherPlatformAuth;

// One row of the bound-accounts screen.
struct BindingInfo {
    static constexpr int kTypeQQ = 1;
    static constexpr int kTypeSinaWeibo = 2;
    static constexpr int kTypePhone = -4;

    static constexpr int kStatusUnbound = 1;
    static constexpr int kStatusBound = 2;        // on the server, with a valid token here
    static constexpr int kStatusNoToken = 3;      // on the server, no token here
    static constexpr int kStatusTokenExpired = 4; // on the server, the token here ran out

    int type = 0;
    int status = kStatusUnbound;
    QString desc; // the row's text

    bool operator==(const BindingInfo&) const = default;
};

class AccountBindingManager {
public:
    AccountBindingManager() = delete;

    // Links the platform account of `userInfo` ({"uuid", "name"}) as `type` (1 QQ, 2 Sina Weibo).
    // The completion hears null when linked, else the text to show (empty: nothing beside the
    // invalid-login alert); a failed link logs that
    // platform's adapter out, so no token stays behind.
    static void bindAccountWithInfoCompletion(int type, const QVariantMap& userInfo,
                                              std::function<void(const QString& message)> completion);
    // YES when unlinked; a success logs the adapter out.
    static void unbindAccountCompletion(int type, std::function<void(LuvoRequest::Ending unbound)> completion);
    // The rows QQ, Sina Weibo, phone; nullopt when the list could not be had.
    static void getBindAccount(
        std::function<void(const std::optional<QList<BindingInfo>>& rows, LuvoRequest::Ending ended)> completion);

    // The bind reply's meaning for `type`: null for linked, else the message (`tagCode` nullopt:
    // no reply; empty for a refused token, which the invalid-login alert tells).
    static QString bindMessage(int type, std::optional<int> tagCode);
    // The server's entries merged with the adapters' token state (either adapter may be null: no
    // token).
    static QList<BindingInfo> bindingRows(const QVariantList& boundAccounts, const OtherPlatformAuth* qq,
                                          const OtherPlatformAuth* sinaWeibo);
    // The shell's adapter for type 1 or 2, or nullptr.
    static OtherPlatformAuth* adapter(int type);
};
