// The one hand-off of a share to its target, for every screen that shares (the room, the in-app
// web page, a news post): 0 a WeChat chat, 1 WeChat moments, 2 QQ space, 3 Sina Weibo (the share
// screen, once the account is bound), 4 SMS. The adapters are those of LuvoWebEntryPoints; SMS goes
// through the platform's message composer. The target chosen last is kept for every sharing
// screen; it is the share screen's first choice.
//
//   ShareContent content{text, text, msgTitle, screenTitle, url, picture};
//   if (ShareTargetDispatcher::dispatch(index, content, view(), weiboListener, this, toast) ==
//       ShareTargetDispatcher::Result::AwaitingBinding)
//       return; // keep the picture: the binding's answer opens the share screen
//
// Main thread only.
#pragma once

#include "platform/uikit/image.h"

#include <QString>

#include <functional>

class OtherPlatformAuthDelegate;
class QObject;
class QWidget;
struct LuvoScreenContext;

struct ShareContent {
    QString text;        // QQ space, the share screen and SMS
    QString weixinText;  // WeChat's; null: `text`
    QString msgTitle;    // QQ space's title
    QString screenTitle; // the share screen's title
    QString url;
    ImagePtr picture; // may be null
};

class ShareTargetDispatcher {
public:
    enum Target { kWeixinSession = 0, kWeixinTimeline = 1, kQQZone = 2, kSinaWeibo = 3, kSms = 4 };
    enum class Result { Done, AwaitingBinding };

    // -1 until a target was chosen.
    static int lastShareIndex();

    // `context`: the sharing screen's (the share adapters, the navigation stack); `parentView`: QQ
    // space's host; `weiboListener` hears the Weibo binding when the account is not bound (the
    // dispatch then awaits it); `toast` shows the SMS outcomes while `owner` lives.
    static Result dispatch(const LuvoScreenContext& context, int index, const ShareContent& content,
                           QWidget* parentView, OtherPlatformAuthDelegate* weiboListener, QObject* owner,
                           std::function<void(const QString& text)> toast);

    // The share screen, pushed on the application's navigation stack, with the last target chosen.
    static void showShareViewController(const LuvoScreenContext& context, const ShareContent& content);
    // The SMS text: the localised "%@（address%@）" with the text and the link.
    static QString smsBody(const QString& text, const QString& url);
};
