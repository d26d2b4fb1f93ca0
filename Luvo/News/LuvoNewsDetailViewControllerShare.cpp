// The detail screen's share flow: the post's picture, its texts and link, the share sheet and the
// hand-off to the chosen target, and the Sina Weibo binding round trip.
#include "Luvo/News/LuvoNewsDetailViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/ShareTargetDispatcher.h"
#include "Luvo/Common/WebImage.h"

#include "platform/settings.h"
#include "platform/string_table.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr qint64 kMaxSharePictureBytes = 4 * 1024 * 1024;
// What a share carries is a preview: no more pixels than this.
constexpr QSize kSharePicturePixels(1080, 1080);

// A host that names this machine: what goes there never crosses a network.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

void LuvoNewsDetailViewController::openShareSheet()
{
    const QString picture = cell0_ ? cell0_->getImageUrl() : QString();
    const auto show = [this] {
        LuvoEntryPoints* app = context().app;
        QWidget* window = app && app->windowView() ? app->windowView() : view()->window();
        auto* sheet = new LXActivity(localizedString(QStringLiteral("Sharing to friend")), this,
                                     localizedString(QStringLiteral("Cancel")));
        sheet->setObjectName(QStringLiteral("shareSheet"));
        sheet->showInView(window);
    };
    screenShotImage_ = nullptr;
    if (picture.isEmpty()) {
        show();
        return;
    }
    // The picture the post shows, from the download cache's copy.
    ImageLoader::Limits limits = ImageLoader::kPictureLimits;
    limits.maxFileBytes = kMaxSharePictureBytes;
    WebImage::imageWithURLAsync(this, picture, kSharePicturePixels, limits, [this, show](const ImagePtr& image) {
        screenShotImage_ = image;
        show();
    });
}

QString LuvoNewsDetailViewController::getShareText() const
{
    return detail_->newsInfo().value(QStringLiteral("content")).toString();
}

QString LuvoNewsDetailViewController::getShareUrl() const
{
    // The link goes to other people's devices and browsers: https, whatever the configured host's
    // own scheme. Only a loopback host (a local server) may keep plain http.
    QUrl url(Settings::string(QStringLiteral("share_url")));
    if (!(url.scheme() == QLatin1String("http") && isLoopbackHost(url.host())))
        url.setScheme(QStringLiteral("https"));
    url.setPath(QStringLiteral("/extra/share_state"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("newsId"), QString::number(detail_->newsId()));
    url.setQuery(query);
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url.toString();
}

QString LuvoNewsDetailViewController::getShareTitle() const
{
    return localizedString(QStringLiteral("动态分享"));
}

QString LuvoNewsDetailViewController::getShareMsgTitle() const
{
    return localizedString(detail_->userIdBelong() == myUserId_ ? QStringLiteral("我的动态")
                                                                : QStringLiteral("好友动态"));
}

QString LuvoNewsDetailViewController::formatPublishText() const
{
    return ShareTargetDispatcher::smsBody(getShareText(), getShareUrl());
}

void LuvoNewsDetailViewController::showShareViewController()
{
    ShareTargetDispatcher::showShareViewController(
        context(),
        ShareContent{getShareText(), QString(), getShareMsgTitle(), getShareTitle(), getShareUrl(), screenShotImage_});
}

void LuvoNewsDetailViewController::didClickOnImageIndex(int imageIndex)
{
    QPointer<LuvoNewsDetailViewController> self(this);
    const auto toast = [self](const QString& text) {
        if (self)
            self->showToastView(text);
    };
    const ShareContent content{getShareText(),  QString(),     getShareMsgTitle(),
                               getShareTitle(), getShareUrl(), screenShotImage_};
    if (ShareTargetDispatcher::dispatch(context(), imageIndex, content, view(), this, this, toast) ==
        ShareTargetDispatcher::Result::AwaitingBinding)
        return; // the picture waits for the binding's answer
    screenShotImage_ = nullptr;
}

void LuvoNewsDetailViewController::otherPlatformDidAutherized(OtherPlatformAuth*)
{
    showLoadingView(localizedString(QStringLiteral("Being bound ...")));
}

void LuvoNewsDetailViewController::otherPlatformDidAuthCancelled(OtherPlatformAuth*)
{
    screenShotImage_ = nullptr;
}

void LuvoNewsDetailViewController::otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString& error)
{
    hideLoadingView();
    if (!error.isNull())
        showToastView(error);
    else
        showShareViewController();
    screenShotImage_ = nullptr;
}
