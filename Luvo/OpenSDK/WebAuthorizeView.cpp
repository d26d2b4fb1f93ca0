#include "Luvo/OpenSDK/WebAuthorizeView.h"

#include "platform/dispatch.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

#include <QPainter>
#include <QWebEngineView>

#include <cmath>

namespace {

const QColor kCloseButtonTitle = QColor::fromRgbF(0.655f, 0.722f, 0.847f);
const QColor kBackground(0, 0, 0, int(0.8 * 255));
const QColor kPen = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
constexpr QRectF kCloseButtonFrame(293, 0, 27, 27);

constexpr qreal kStatusBarHeight = 20;

} // namespace

WebAuthorizeView::WebAuthorizeView()
{
    webView_ = new WebView(this, WebView::Profile::Own);
    webView_->setObjectName(QStringLiteral("authorizeWebView"));
    webView_->setDelegate(this);

    closeButton_ = new Button(kCloseButtonFrame, this);
    closeButton_->setObjectName(QStringLiteral("authorizeCloseButton"));
    closeButton_->setImageForState(Image::imageNamed(QStringLiteral("cancel-btn-n")));
    closeButton_->setImageForState(Image::imageNamed(QStringLiteral("cancel-btn-p")), ControlStateHighlighted);
    closeButton_->setTitleColorForState(kCloseButtonTitle);
    closeButton_->setTitleColorForState(Qt::white, ControlStateHighlighted);
    closeButton_->addTarget(this, [this](Button*) { cancel(); });

    indicatorView_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, this);
}

WebAuthorizeView::~WebAuthorizeView()
{
    if (modalBackgroundView_)
        modalBackgroundView_->deleteLater();
}

QRectF WebAuthorizeView::dialogFrame(const QRectF& applicationFrame, bool isPad, int orientation)
{
    QSizeF size = applicationFrame.size();
    if (isPad)
        size = {std::floor(size.width() * 0.6), std::floor(size.height() * 0.6)};
    if (orientation == 3 || orientation == 4)
        size.transpose();
    const QPointF centre(applicationFrame.x() + std::ceil(applicationFrame.width() / 2),
                         applicationFrame.y() + std::ceil(applicationFrame.height() / 2));
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void WebAuthorizeView::show(const QString& url)
{
    load(url);
    Window* window = keyWindow();
    QWidget* root = window ? window->rootView() : nullptr;
    if (!root)
        return;
    const QRectF applicationFrame(0, kStatusBarHeight, Window::kWidth, Window::kHeight - kStatusBarHeight);
    const QRectF frame = dialogFrame(applicationFrame, false, 1);
    previousOrientation_ = 1;
    if (!modalBackgroundView_)
        modalBackgroundView_ = new View;
    setViewFrame(modalBackgroundView_, QRectF(0, 0, Window::kWidth, Window::kHeight));
    setViewFrame(this, frame);
    setViewFrame(webView_, {6, 6, frame.width() - 12, frame.height() - 11});
    addSubview(modalBackgroundView_, this);
    addSubview(root, modalBackgroundView_);
    modalBackgroundView_->raise();
    modalBackgroundView_->show();
    QWidget::show();
    closeButton_->raise();
    const QRectF web = viewFrame(webView_);
    setViewFrame(indicatorView_, QRectF(web.center() - QPointF(10, 10), QSizeF(20, 20)));
    indicatorView_->raise();
    indicatorView_->startAnimating();
}

void WebAuthorizeView::load(const QString& url)
{
    webView_->loadRequest(QUrl(url));
}

void WebAuthorizeView::hide()
{
    webView_->engineView()->stop();
    QPointer<WebAuthorizeView> self(this);
    Dispatch::main([self] {
        if (!self)
            return;
        self->QWidget::hide();
        if (self->modalBackgroundView_)
            self->modalBackgroundView_->hide();
    });
}

void WebAuthorizeView::deleteCookies()
{
    webView_->deleteCookiesAndCache();
}

void WebAuthorizeView::webViewDidFinishLoad(WebView*)
{
    hideIndicator();
}

void WebAuthorizeView::webViewDidFailLoadWithError(WebView*, const QString&)
{
    hideIndicator();
}

void WebAuthorizeView::hideIndicator()
{
    indicatorView_->stopAnimating();
}

void WebAuthorizeView::drawRect(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, kBackground);
    const QRectF border(std::ceil(rect.x() + 5), std::ceil(rect.y() + 5) + 1, rect.width() - 10, rect.height() - 11);
    painter.setPen(QPen(kPen, 1));
    painter.drawRect(border);
}
