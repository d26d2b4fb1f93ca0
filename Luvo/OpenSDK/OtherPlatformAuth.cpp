/*
 * Holds the steps the platform adapters share: the re-bind alert, the delegate events and the
 * binding step. checkAuthStatus() answers at once, and the user's choice arrives later in the
 * alert callback, which sends the cancel event or calls the subclass's authorize(). The send
 * methods look the delegate up when they run, so an event goes to the delegate set at that moment.
 */
#include "Luvo/OpenSDK/OtherPlatformAuth.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/OpenSDK/AccountBindingManager.h"
#include "platform/string_table.h"

bool OtherPlatformAuth::checkAuthStatus()
{
    if (isAuthValid())
        return true;
    if (bindAlert_)
        return false; // one alert at a time
    QString title;
    // A missing token is tested before an expired one, so an adapter that keeps the base defaults
    // gets the "unavailable" text.
    if (!isAuthorized())
        title = luvo_tools_detail::localizedFormat("unbinded(authorization unavailable)?", {platformName()});
    else if (isAuthExpired())
        title = luvo_tools_detail::localizedFormat("unbinded(authorization expired)?", {platformName()});
    // The member is a QPointer: it turns null when the alert is destroyed, and the next failed
    // check can then show a new one.
    bindAlert_ = new AlertView(title, QString(), this, localizedString(QStringLiteral("Cancel")),
                               {localizedString(QStringLiteral("do bind"))});
    bindAlert_->show();
    return false;
}

void OtherPlatformAuth::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView != bindAlert_)
        return;
    if (buttonIndex == kCancelButtonIndex)
        sendCancelled();
    else if (buttonIndex == kBindButtonIndex)
        authorize();
}

void OtherPlatformAuth::sendDidAutherized()
{
    callOptional(delegate(), [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidAutherized(this); });
}

void OtherPlatformAuth::sendUserInfo(const std::optional<QVariantMap>& userInfo)
{
    callOptional(delegate(),
                 [&](OtherPlatformAuthDelegate& d) { d.otherPlatformDidAutherizedWithUserInfo(this, userInfo); });
}

void OtherPlatformAuth::sendCancelled()
{
    callOptional(delegate(), [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidAuthCancelled(this); });
}

void OtherPlatformAuth::sendUnauthorized()
{
    callOptional(delegate(), [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidUnauthorized(this); });
}

void OtherPlatformAuth::sendMsgCompleted(bool success)
{
    callOptional(delegate(), [&](OtherPlatformAuthDelegate& d) { d.otherPlatformDidSendMsgCompleted(this, success); });
}

void OtherPlatformAuth::sendBindCompleted(const QString& message)
{
    // The cast gives null for a plain delegate as well as for none, so adapters may call this on
    // failure without asking what kind of delegate they have.
    if (auto* binding = dynamic_cast<OtherPlatformBindingDelegate*>(delegate()))
        binding->otherPlatformDidBindCompleted(this, message);
}

QString OtherPlatformAuth::failedToBind()
{
    return localizedString(QStringLiteral("Failed to bind"));
}

void OtherPlatformAuth::bindAndSendUserInfo(int type, const QVariantMap& userInfo)
{
    if (dynamic_cast<OtherPlatformBindingDelegate*>(delegate())) {
        QPointer<OtherPlatformAuth> self(this);
        // The result goes to whichever binding delegate the adapter has when it comes.
        AccountBindingManager::bindAccountWithInfoCompletion(type, userInfo, [self](const QString& message) {
            if (self)
                self->sendBindCompleted(message);
        });
    }
    // Sent with or without a binding delegate and without waiting for the link, whose result
    // follows as an event of its own.
    sendUserInfo(userInfo);
}
