#include "Luvo/OpenSDK/OtherPlatformAuth.h"

#include "platform/outside_platforms.h"
#include "platform/string_table.h"

bool OtherPlatformAuth::checkAuthStatus()
{
    if (isAuthValid())
        return true;
    if (bindAlert_)
        return false; // one alert at a time
    bindAlert_ = new AlertView(QString(), localizedString(QStringLiteral("Bind %1?")).arg(platformName()), this,
                               localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("Bind"))});
    bindAlert_->show();
    return false;
}

void OtherPlatformAuth::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView != bindAlert_)
        return;
    if (buttonIndex == kBindButtonIndex)
        authorize();
    else
        callOptional(delegate(), [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidAuthCancelled(this); });
}

void OtherPlatformAuth::authorizeFinished(bool granted)
{
    if (!granted) {
        callOptional(delegate(), [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidAuthCancelled(this); });
        return;
    }
    authorized_ = true;
    callOptional(delegate(), [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidAutherized(this); });
    callOptional(delegate(),
                 [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidBindCompleted(this, QString()); });
}

// --- Sina Weibo ------------------------------------------------------------------------------------

void SinaWeiboAuth::unAuthorize()
{
    OtherPlatformAuth::unAuthorize();
    WeiboLibrary::logOut();
}

bool SinaWeiboAuth::isAuthValid() const
{
    return WeiboLibrary::isAuthValid();
}

QString SinaWeiboAuth::platformName() const
{
    return localizedString(QStringLiteral("Sina weibo"));
}

void SinaWeiboAuth::authorize()
{
    QPointer<SinaWeiboAuth> guard(this);
    WeiboLibrary::authorize([guard](bool granted) {
        if (guard)
            guard->authorizeFinished(granted);
    });
}

void SinaWeiboAuth::sendMessageTextAndImage(const QString& text, const ImagePtr& image)
{
    QString status = text;
    status.replace(QStringLiteral("#Lutaro#"), QStringLiteral(" @Lutaro "));
    QPointer<SinaWeiboAuth> guard(this);
    WeiboLibrary::sendStatus({status, image ? image->bitmap() : QImage()}, [guard](bool sent) {
        if (guard)
            callOptional(guard->delegate(),
                         [&](OtherPlatformAuthDelegate& d) { d.otherPlatformDidSendMsgCompleted(guard, sent); });
    });
}

// --- QQ --------------------------------------------------------------------------------------------

QString TencentAuth::platformName() const
{
    return QStringLiteral("QQ");
}

void TencentAuth::authorize()
{
    // The QQ login belongs to the account screens; without it the alert's bind ends as cancelled.
    authorizeFinished(false);
}

void TencentAuth::sendQQZoneMessageTextTitleUrlImageInParentView(const QString& text, const QString& title,
                                                                 const QString& url, const ImagePtr& image,
                                                                 QWidget* parentView)
{
    QQLibrary::shareToQZone({text, title, url, image ? image->bitmap() : QImage()});
}
