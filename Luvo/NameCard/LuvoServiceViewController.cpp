#include "Luvo/NameCard/LuvoServiceViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

namespace {

constexpr qreal kButtonTitleFontSize = 15;

constexpr qreal kWidth = 320;
constexpr qreal kTabHeight = 40;
constexpr qreal kMarkWidth = 80;
constexpr qint64 kSlideMs = 250;

QString serviceText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

} // namespace

LuvoServiceViewController::LuvoServiceViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

QString LuvoServiceViewController::getUrlByLanguage(const QString& url)
{
    const QVariantList languages = UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("AppleLanguages"));
    if (!languages.isEmpty() && languages.first().toString() == QLatin1String("zh-Hant"))
        return url + QStringLiteral("?lng=zh-tw");
    return url;
}

void LuvoServiceViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(serviceText("服务中心"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    const auto tab = [this](const QRectF& frame, const char* name, const char* title) {
        auto* button = new Button(frame, view());
        button->setObjectName(QString::fromLatin1(name));
        button->setTitleForState(serviceText(title));
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        button->setTitleColorForState(LuvoPalette::kDarkText);
        button->setTitleColorForState(LuvoPalette::kAccent, ControlStateSelected);
        setViewBackgroundColor(button, Qt::white);
        return button;
    };
    xinshouBtn_ = tab(QRectF(0, 0, kWidth / 2, kTabHeight), "XinshouBtn", "新手指南");
    kefuBtn_ = tab(QRectF(kWidth / 2, 0, kWidth / 2, kTabHeight), "KefuBtn", "客服中心");
    xinshouBtn_->addTarget(this, [this](Button*) { onXinshouBtnClicked(); });
    kefuBtn_->addTarget(this, [this](Button*) { onKefuBtnClicked(); });
    selImageView_ = new ImageView(QRectF((kWidth / 2 - kMarkWidth) / 2, kTabHeight - 2, kMarkWidth, 2), view());
    selImageView_->setObjectName(QStringLiteral("selImageView"));
    setViewBackgroundColor(selImageView_, LuvoPalette::kAccent);
    contentView_ = new View(QRectF(0, kTabHeight + 0.6, kWidth, viewBounds(view()).height() - kTabHeight), view());
    contentView_->setObjectName(QStringLiteral("contentView"));
    onXinshouBtnClicked();
}

void LuvoServiceViewController::viewWillLayoutSubviews()
{
    setViewFrame(contentView_,
                 QRectF(0, kTabHeight + 0.6, kWidth, qMax<qreal>(0, viewBounds(view()).height() - kTabHeight - 0.6)));
    if (webView_)
        setViewFrame(webView_, viewBounds(contentView_));
}

void LuvoServiceViewController::onXinshouBtnClicked()
{
    openTab(xinshouBtn_, kefuBtn_, kNovicePath);
}

void LuvoServiceViewController::onKefuBtnClicked()
{
    openTab(kefuBtn_, xinshouBtn_, kServicePath);
}

void LuvoServiceViewController::openTab(Button* tapped, Button* other, const char* path)
{
    if (tapped->isSelected())
        return;
    tapped->setSelected(true);
    other->setSelected(false);
    // Each tab starts afresh: the other tab's page and history go with its view.
    if (webView_) {
        webView_->hide();
        webView_->deleteLater();
    }
    webView_ = new WebView(contentView_);
    webView_->setObjectName(QStringLiteral("webView"));
    setViewFrame(webView_, viewBounds(contentView_));
    webView_->setDelegate(this);
    webView_->show();
    if (!LuvoTools::checkNetworkConnection())
        return;
    const QPointF center(viewCenter(tapped).x(), viewCenter(selImageView_).y());
    ViewAnimation::animateWithDuration(kSlideMs, [this, center] { setViewCenter(selImageView_, center); });
    showLoadingView(serviceText("正在加载..."));
    QString base = Settings::webUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    webView_->loadRequest(QUrl(getUrlByLanguage(base + QString::fromLatin1(path))));
}

bool LuvoServiceViewController::webViewShouldStartLoadWithRequest(WebView*, const QUrl& url, WebViewNavigationType,
                                                                  bool)
{
    if (const int roomId = LuvoTools::parseRoomIdFromUrl(url.toString(QUrl::FullyEncoded))) {
        if (context().app)
            context().app->enterVideoChatRoomWithExtraInfo(roomId, {});
        return false;
    }
    return true;
}

void LuvoServiceViewController::webViewDidFinishLoad(WebView* webView)
{
    if (webView == webView_)
        hideLoadingView();
}

void LuvoServiceViewController::webViewDidFailLoadWithError(WebView* webView, const QString&)
{
    if (webView != webView_)
        return;
    hideLoadingView();
    showToastView(serviceText("Loading Failed"));
}

void LuvoServiceViewController::onBackButtonTaped(QObject* sender)
{
    if (webView_ && webView_->canGoBack()) {
        webView_->goBack();
        return;
    }
    LuvoBaseViewController::onBackButtonTaped(sender);
}
