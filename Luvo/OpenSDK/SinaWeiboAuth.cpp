/*
 * Fits the Weibo client to the common adapter operations; the client holds the live token, the
 * secret store a copy for the next launch. After logIn() the client calls sinaweiboDidLogIn(),
 * which requests the profile, and userShowFinished() stores the token and passes the record to the
 * binding step. A log-out or a refused token erases the stored copy. Request callbacks hold a
 * QPointer, so a reply that outlives the adapter is dropped.
 */
#include "Luvo/OpenSDK/SinaWeiboAuth.h"

#include "Luvo/OpenSDK/PlatformTokenRecord.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"

namespace {

const QString kAuthDataKey = QStringLiteral("SinaWeiboAuthData");

} // namespace

SinaWeiboAuth::SinaWeiboAuth()
    : sinaweibo_(std::make_unique<WeiboClient>(Settings::string(QStringLiteral("sinaweibo_app_key")),
                                               Settings::string(QStringLiteral("sinaweibo_app_secret")),
                                               QStringLiteral("http://"), this))
{
    // Restored without a look at the expiry date, which is left to the client's own checks. The
    // nickname comes back too, so getNickName() has a value before any request.
    if (const auto stored = PlatformTokenRecord::load(kAuthDataKey)) {
        sinaweibo_->accessToken = stored->accessToken;
        sinaweibo_->expirationDate = stored->expirationDate;
        sinaweibo_->userID = stored->userID;
        sinaweibo_->userName = stored->nickName;
    }
}

SinaWeiboAuth::~SinaWeiboAuth() = default;

void SinaWeiboAuth::authorize()
{
    sinaweibo_->logIn();
}

void SinaWeiboAuth::unAuthorize()
{
    // The stored copy is not erased here but in sinaweiboDidLogOut(), which the client calls in
    // response.
    sinaweibo_->logOut();
}

bool SinaWeiboAuth::isAuthorized() const
{
    return sinaweibo_->isLoggedIn();
}

bool SinaWeiboAuth::isAuthExpired() const
{
    return sinaweibo_->isAuthorizeExpired();
}

bool SinaWeiboAuth::isAuthValid() const
{
    return sinaweibo_->isAuthValid();
}

QString SinaWeiboAuth::getNickName() const
{
    return sinaweibo_->userName;
}

void SinaWeiboAuth::storeAuthData()
{
    // The record needs a number for the date, so an unset expiry is written as 0 and comes back as
    // 0, not as unset.
    PlatformTokenRecord{sinaweibo_->accessToken, sinaweibo_->expirationDate.value_or(0), sinaweibo_->userID,
                        sinaweibo_->userName}
        .store(kAuthDataKey);
}

void SinaWeiboAuth::removeAuthData()
{
    PlatformTokenRecord::remove(kAuthDataKey);
}

bool SinaWeiboAuth::handleOpenURL(const QUrl& url)
{
    return sinaweibo_->handleOpenURL(url);
}

QString SinaWeiboAuth::platformName() const
{
    return localizedString(QStringLiteral("SinaWeibo account"));
}

void SinaWeiboAuth::sinaweiboDidLogIn()
{
    // Acceptance is reported before the profile request, so a screen can show progress while the
    // name, photo and gender are fetched.
    sendDidAutherized();
    QPointer<SinaWeiboAuth> self(this);
    sinaweibo_->requestWithURL(QStringLiteral("users/show.json"), {{QStringLiteral("uid"), sinaweibo_->userID}}, "GET",
                               QImage(), [self](const std::optional<QJsonObject>& result, const QString&) {
                                   if (self)
                                       self->userShowFinished(result);
                               });
}

void SinaWeiboAuth::userShowFinished(const std::optional<QJsonObject>& result)
{
    // Without a profile the whole login counts as failed. The token is dropped first, so the
    // adapter does not stay authorised after the screen was told of a failure; the null record and
    // the binding message follow.
    if (!result) {
        unAuthorize(); // its log-out event follows from it
        sendUserInfo(std::nullopt);
        sendBindCompleted(failedToBind());
        return;
    }
    // Set before storeAuthData(), which reads the nickname from the client; the other way round
    // the old name would be saved.
    sinaweibo_->userName = result->value(QStringLiteral("name")).toString();
    storeAuthData();
    QVariantMap record;
    record.insert(QStringLiteral("uuid"), sinaweibo_->userID);
    record.insert(QStringLiteral("name"), sinaweibo_->userName);
    if (result->contains(QStringLiteral("profile_image_url")))
        record.insert(QStringLiteral("photo"), result->value(QStringLiteral("profile_image_url")).toString());
    // "f" gives 0; other values, and a reply without a gender, give 1.
    record.insert(QStringLiteral("gender"),
                  result->value(QStringLiteral("gender")).toString() == QLatin1String("f") ? 0 : 1);
    bindAndSendUserInfo(kBindType, record);
}

void SinaWeiboAuth::sinaweiboDidLogOut()
{
    // Erased before the event goes out, so a delegate reacting to it finds no stored token.
    removeAuthData();
    sendUnauthorized();
}

void SinaWeiboAuth::sinaweiboLogInDidCancel()
{
    sendCancelled();
}

void SinaWeiboAuth::sinaweiboLogInDidFailWithError(const QString& error)
{
    LUVO_LOG(QStringLiteral("sinaweibo logInDidFailWithError %1").arg(error));
    // The same two events as after a failed profile request, but with no log-out and so no
    // unauthorized event from here.
    sendUserInfo(std::nullopt);
    sendBindCompleted(failedToBind());
}

void SinaWeiboAuth::sinaweiboAccessTokenInvalidOrExpired(const QString&)
{
    // Removes the stored copy alone; the client's own fields are not touched here. The delegate
    // hears a failed post, and sendMessageTextAndImage() relies on that to stay silent for this
    // error.
    removeAuthData();
    sendMsgCompleted(false);
}

void SinaWeiboAuth::sendMessageTextAndImage(const QString& text, const ImagePtr& image)
{
    QString status = text;
    // The topic tag becomes a mention, with spaces to keep it apart from its neighbours:
    // "Hi#Lutaro#!" is posted as "Hi @Lutaro !".
    status.replace(QStringLiteral("#Lutaro#"), QStringLiteral(" @Lutaro "));
    // One flag picks both the endpoint and the attachment, so the two agree. A picture whose
    // bitmap is null is posted as text alone.
    const bool withPicture = image && !image->bitmap().isNull();
    QPointer<SinaWeiboAuth> self(this);
    sinaweibo_->requestWithURL(withPicture ? QStringLiteral("statuses/upload.json")
                                           : QStringLiteral("statuses/update.json"),
                               {{QStringLiteral("status"), status}}, "POST", withPicture ? image->bitmap() : QImage(),
                               [self](const std::optional<QJsonObject>& result, const QString& error) {
                                   // A refused token was reported already, as a failed post.
                                   if (!self || error == QLatin1String(WeiboClient::kTokenRefused))
                                       return;
                                   if (!result)
                                       LUVO_LOG(QStringLiteral("Post status failed with error : %1").arg(error));
                                   self->sendMsgCompleted(result.has_value());
                               });
}
