#include "Luvo/Common/ShareTargetDispatcher.h"

#include "Luvo/Common/LuvoScreenContext.h"
#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"

#include "platform/message_compose.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

#include <QPointer>

namespace {

int& lastIndex()
{
    static int index = -1;
    return index;
}

void sendSms(const ShareContent& content, QObject* owner, std::function<void(const QString&)> toast)
{
    if (!MessageCompose::canSendText()) {
        if (toast)
            toast(localizedString(QStringLiteral("Your device does not support SMS function")));
        return;
    }
    QPointer<QObject> alive(owner);
    MessageCompose::present(ShareTargetDispatcher::smsBody(content.text, content.url),
                            [alive, toast = std::move(toast)](MessageCompose::Result result) {
                                if (!alive || !toast)
                                    return;
                                switch (result) {
                                case MessageCompose::Result::Sent:
                                    toast(localizedString(QStringLiteral("SMS sent successfully")));
                                    break;
                                case MessageCompose::Result::Failed:
                                    toast(localizedString(QStringLiteral("SMS sent failed")));
                                    break;
                                case MessageCompose::Result::Cancelled: break;
                                }
                            });
}

} // namespace

int ShareTargetDispatcher::lastShareIndex()
{
    return lastIndex();
}

QString ShareTargetDispatcher::smsBody(const QString& text, const QString& url)
{
    return luvo_tools_detail::localizedFormat("%@（address%@）", {text, url});
}

ShareTargetDispatcher::Result ShareTargetDispatcher::dispatch(const LuvoScreenContext& context, int index,
                                                              const ShareContent& content, QWidget* parentView,
                                                              OtherPlatformAuthDelegate* weiboListener, QObject* owner,
                                                              std::function<void(const QString&)> toast)
{
    lastIndex() = index;
    LuvoWebEntryPoints* web = context.web;
    switch (index) {
    case kWeixinSession:
    case kWeixinTimeline:
        if (LuvoWXAPI* weixin = web ? web->weixin() : nullptr)
            weixin->sendMessageToWXWithTextUrlImageScene(
                content.weixinText.isNull() ? content.text : content.weixinText, content.url, content.picture,
                index == kWeixinTimeline ? WeChatLibrary::kSceneTimeline : WeChatLibrary::kSceneSession);
        break;
    case kQQZone:
        if (TencentAuth* qq = web ? web->tencent() : nullptr)
            qq->sendQQZoneMessageTextTitleUrlImageInParentView(content.text, content.msgTitle, content.url,
                                                               content.picture, parentView);
        break;
    case kSinaWeibo:
        if (SinaWeiboAuth* weibo = web ? web->sinaweibo() : nullptr) {
            weibo->setDelegate(weiboListener);
            if (!weibo->checkAuthStatus())
                return Result::AwaitingBinding; // the adapter's own alert offers the binding
        }
        showShareViewController(context, content);
        break;
    case kSms: sendSms(content, owner, std::move(toast)); break;
    default: break;
    }
    return Result::Done;
}

void ShareTargetDispatcher::showShareViewController(const LuvoScreenContext& context, const ShareContent& content)
{
    LuvoEntryPoints* app = context.app;
    NavigationController* nav = app ? app->navController() : nullptr;
    if (!nav)
        return;
    auto* compose = new LuvoShareViewController;
    compose->setInitSelBtnType(lastIndex());
    compose->setStrTitle(content.screenTitle);
    compose->setMsgText(content.text);
    compose->setMsgUrl(content.url);
    compose->setScreenShotImage(content.picture);
    nav->pushViewController(compose, true);
}
