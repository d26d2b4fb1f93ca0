// The room's dialogs (the guide flag while one is up, the confirm dispatch by mode, the pages a
// refused exclusive gift's confirm opens) and the room's error rule.
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"

#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

namespace {

QString trimmedBase(QString base)
{
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// The shop pages live under the mobile web base.
QString shopBase()
{
    return trimmedBase(Settings::string(QStringLiteral("mobile_web_url")));
}

void openWebPage(LuvoEntryPoints* app, const QString& titleKey, const QString& url)
{
    if (NavigationController* nav = app ? app->navController() : nullptr)
        nav->pushViewController(new LuvoWebViewController(localizedString(titleKey), url), true);
}

void openAppStorePage()
{
    UrlOpener::openURL(LuvoTools::appStoreUrl(LuvoTools::isIOS5orLower() ? LuvoTools::AppStorePage::SoftwareUpdate
                                                                         : LuvoTools::AppStorePage::Software));
}

} // namespace

// --- Dialogs ---------------------------------------------------------------------------------------

void VideoChatViewController::noticeViewDidShow()
{
    // After the dialog it replaced was closed, so the flag stays set through a chain of dialogs.
    d_->bShowGuideView_ = true;
}

void VideoChatViewController::noticeViewDidHide()
{
    d_->bShowGuideView_ = false;
}

void VideoChatViewController::clickedConfirmButton()
{
    LuvoNoticeView* notice = noticeView();
    if (!notice) {
        LuvoBaseVideoViewController::clickedConfirmButton();
        return;
    }
    const int mode = notice->noticeMode();
    // The confirm of a dialog a feature showed, handed to it (and the dialog closed unless another
    // took its place).
    switch (d_->features_.noticeConfirmed(mode)) {
    case RoomFeature::NoticeReply::NotMine: break;
    case RoomFeature::NoticeReply::Done: LuvoBaseVideoViewController::clickedConfirmButton(); return;
    case RoomFeature::NoticeReply::Replaced: return;
    }
    LuvoBaseVideoViewController::clickedConfirmButton();
    // The co-hosting dialogs act once theirs is closed.
    if (mode >= 12 && mode <= kNoticeModeLeaveLianMai)
        if (d_->features_.lianMai)
            d_->features_.lianMai->lianMaiNoticeConfirmed(mode);
}

void VideoChatViewController::openExclusiveGiftPage(int code)
{
    switch (code) {
    case 1: break;
    case 2:
    case 3:
        openWebPage(context().app, QStringLiteral("商城"),
                    QStringLiteral("%1/shop/?referrerId=%2").arg(shopBase()).arg(roomID()));
        break;
    case 4:
        openWebPage(context().app, QStringLiteral("Grade Description"),
                    trimmedBase(Settings::webUrl()) + QStringLiteral("/m/help/rich_level.html"));
        break;
    case 5:
    case 6:
        openWebPage(context().app, QStringLiteral("Jy nice number"),
                    trimmedBase(Settings::webUrl()) + QStringLiteral("/m/play_647.html"));
        break;
    default: openAppStorePage(); break;
    }
}

// --- Frames no handler takes -----------------------------------------------------------------------

void VideoChatViewController::onReceiveErrorMsg(const QVariantMap& frame)
{
    if (!frame.contains(QStringLiteral("desc")))
        return;
    const QString desc = frame.value(QStringLiteral("desc")).toString();
    if (!callOptional(d_->features_.chat->childDelegate(),
                      [&](ChildViewControllerDelegate& c) { c.receiveMessage(desc); }))
        showToastView(desc);
}
