// The WeChat adapter: asks the WeChat application for a login code through its own LuvoWXAPI,
// exchanges the code for a token and reads the user's profile at the WeChat web interface (the
// settings "weixin_api_url", "weixin_app_id" and "weixin_app_secret"). It never links the account
// and never keeps a token. Main thread only; the two web exchanges run on the global queue.
#pragma once

#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"

#include <QJsonObject>

#include <memory>
#include <optional>

class WeiXinAuth : public OtherPlatformAuth, public LuvoWXAPIDelegate {
    Q_OBJECT
public:
    WeiXinAuth();
    ~WeiXinAuth() override;

    LuvoWXAPI* weixin() const { return weixin_.get(); }

    // Nothing happens (and nothing follows) when WeChat is not installed.
    void authorize() override;
    bool handleOpenURL(const QUrl& url) override;

    void didWXAuthCompleted(const WeChatLibrary::Response& response) override;

    // The record of a user-info reply.
    static QVariantMap userInfoRecord(const QJsonObject& reply);

private:
    // Both exchanges, on the global queue: the user-info reply, or nullopt.
    static std::optional<QJsonObject> fetchUserInfo(const QString& code);

    std::unique_ptr<LuvoWXAPI> weixin_;
};
