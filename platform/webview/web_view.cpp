#include "platform/webview/web_view.h"

#include "platform/user_defaults.h"

#include <QCoreApplication>

#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace {

// Chromium's compositor shares its GL contexts with the widgets; the attribute must be set before
// the application object exists, so it is set as the program loads.
[[maybe_unused]] const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// One profile for the process, kept in memory only: pages of the application share cookies while
// it runs and leave nothing on disk.
QWebEngineProfile* applicationProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile)
        profile = new QWebEngineProfile(qApp);
    const QString agent = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("UserAgent"));
    if (!agent.isEmpty() && profile->httpUserAgent() != agent)
        profile->setHttpUserAgent(agent);
    return profile;
}

QString resultText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

bool sameAddress(const QUrl& a, const QUrl& b)
{
    constexpr QUrl::FormattingOptions kForm = QUrl::StripTrailingSlash | QUrl::NormalizePathSegments;
    return !a.isEmpty() && a.adjusted(kForm) == b.adjusted(kForm);
}

} // namespace

class WebView::Page : public QWebEnginePage {
public:
    Page(WebView* owner, QWebEngineProfile* profile) : QWebEnginePage(profile, owner), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        WebViewDelegate* delegate = owner_->delegate();
        QPointer<WebView> owner(owner_);
        // Who asks is the document shown (the last committed entry; the address bar may already
        // name a load in progress), or for a redirect the server that answered with it, which a
        // document's address would never show.
        owner_->deciding_ = true;
        const QUrl shown = history()->currentItem().url();
        WebViewNavigationType kind = WebViewNavigationType(int(type));
        // The engine also calls a script's navigation a redirect while its document still loads.
        // A server's redirect answers a request that never became a document; a document that
        // navigates by script is the one shown.
        if (isMainFrame && type == NavigationTypeRedirect && sameAddress(lastMainFrameRequest_, shown))
            kind = WebViewNavigationType::Other;
        if (!isMainFrame)
            owner_->requesting_ = QUrl();
        else if (kind == WebViewNavigationType::Redirect)
            owner_->requesting_ = lastMainFrameRequest_;
        else
            owner_->requesting_ = shown;
        const bool accepted = !delegate || delegate->webViewShouldStartLoadWithRequest(owner_, url, kind, isMainFrame);
        if (!owner)
            return accepted;
        owner->deciding_ = false;
        if (isMainFrame && accepted)
            lastMainFrameRequest_ = url;
        if (isMainFrame) {
            refused.removeAll(url);
            if (!accepted) {
                refused.append(url);
                if (refused.size() > 16)
                    refused.removeFirst();
            }
        }
        emit owner->navigationRequested(url, isMainFrame, accepted);
        return accepted;
    }

public:
    QString lastError; // why the load under way failed, until its end is told
    // The engine starts and aborts a main-frame load the delegate refused: those are no loads of
    // the page, and its delegate hears of neither end.
    QList<QUrl> refused;
    bool refusedLoad = false; // the load under way is one of them

private:
    WebView* owner_;
    QUrl lastMainFrameRequest_;
};

WebView::WebView(QWidget* parent, Profile profile) : QWidget(parent)
{
    view_ = new QWebEngineView(this);
    QWebEngineProfile* engineProfile = applicationProfile();
    if (profile == Profile::Own) {
        // Off the record, owned by this view: nothing on disk, nothing shared.
        engineProfile = new QWebEngineProfile(this);
        engineProfile->setHttpUserAgent(applicationProfile()->httpUserAgent());
    }
    auto* page = new Page(this, engineProfile);
    view_->setPage(page);
    view_->setGeometry(rect());
    // A reply with an HTTP error status fails the load like a lost connection does, though the
    // browser has a page to show for it: the failure's reason comes with the loading state.
    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            page->refusedLoad = page->refused.removeAll(info.url()) > 0;
            if (page->refusedLoad)
                return;
            loading_ = true;
            if (WebViewDelegate* delegate = this->delegate())
                delegate->webViewDidStartLoad(this);
            return;
        }
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        page->lastError = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                              ? QStringLiteral("HTTP status %1").arg(info.errorCode())
                              : info.errorString();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        if (std::exchange(page->refusedLoad, false))
            return;
        loading_ = false;
        const QString error = page->lastError.isEmpty() ? QStringLiteral("load failed") : page->lastError;
        page->lastError.clear();
        WebViewDelegate* delegate = this->delegate();
        if (!delegate)
            return;
        if (ok)
            delegate->webViewDidFinishLoad(this);
        else
            delegate->webViewDidFailLoadWithError(this, error);
    });
}

WebView::~WebView()
{
    delegate_ = nullptr;
    // The page goes before the view that shows it. Its pending script answers come while it goes:
    // whatever they would run on this view must find it closed, or asking the view for its page
    // would make it a new one inside a window being destroyed.
    closing_ = true;
    delete view_->page();
}

void WebView::deleteCookiesAndCache()
{
    QWebEngineProfile* profile = view_->page()->profile();
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
}

void WebView::loadRequest(const QUrl& url)
{
    view_->load(url);
}

void WebView::loadPostRequest(const QUrl& url, const QByteArray& body)
{
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setPostData(body);
    view_->load(request);
}

QUrl WebView::url() const
{
    return view_->page()->url();
}

bool WebView::canGoBack() const
{
    return view_->page()->history()->canGoBack();
}

void WebView::goBack()
{
    view_->page()->triggerAction(QWebEnginePage::Back);
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QString&)> result)
{
    if (closing_)
        return;
    QPointer<WebView> guard(this);
    view_->page()->runJavaScript(script, [guard, result = std::move(result)](const QVariant& value) {
        if (guard && !guard->closing_ && result)
            result(resultText(value));
    });
}

QString WebView::userAgent()
{
    return applicationProfile()->httpUserAgent();
}

void WebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}
