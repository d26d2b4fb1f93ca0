#include "platform/webview/web_view.h"

#include "platform/user_defaults.h"

#include <QCoreApplication>

#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Chromium's compositor shares its GL contexts with the widgets; the attribute must be set before
// the application object exists, so it is set as the program loads.
[[maybe_unused]] const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QList<QByteArray>& commandSchemes()
{
    static QList<QByteArray> schemes;
    return schemes;
}

// A command address that its page's delegate let through serves nothing.
class CommandSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

void installCommandSchemes(QWebEngineProfile* profile)
{
    for (const QByteArray& scheme : commandSchemes())
        profile->installUrlSchemeHandler(scheme, new CommandSchemeHandler(profile));
}

// One profile for the process, kept in memory only: pages of the application share cookies while
// it runs and leave nothing on disk.
QWebEngineProfile* applicationProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        installCommandSchemes(profile);
    }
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
        if (isMainFrame && accepted) {
            lastMainFrameRequest_ = url;
            refused.removeIf([&](const Refusal& r) { return r.url == url; });
        } else if (isMainFrame) {
            refused.append({url, kind == WebViewNavigationType::Redirect});
            if (refused.size() > 16)
                refused.removeFirst();
        }
        emit owner->navigationRequested(url, isMainFrame, accepted);
        return accepted;
    }

public:
    // Main-frame navigations the delegate refused whose end the engine has not told yet: those
    // are no loads of the page, and its delegate hears of neither end.
    struct Refusal {
        QUrl url;
        bool redirect; // a server's answer to the load under way, which that load then never shows
    };
    QList<Refusal> refused;
    bool isRefused(const QUrl& url) const
    {
        return std::any_of(refused.begin(), refused.end(), [&](const Refusal& r) { return r.url == url; });
    }
    std::optional<Refusal> takeRefusal(const QUrl& url)
    {
        for (qsizetype i = 0; i < refused.size(); ++i)
            if (refused[i].url == url)
                return refused.takeAt(i);
        return std::nullopt;
    }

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
        installCommandSchemes(engineProfile);
        engineProfile->setHttpUserAgent(applicationProfile()->httpUserAgent());
    }
    auto* page = new Page(this, engineProfile);
    view_->setPage(page);
    view_->setGeometry(rect());
    // A reply with an HTTP error status fails the load like a lost connection does, though the
    // browser has a page to show for it: the failure's reason comes with the loading state.
    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            if (page->isRefused(info.url()))
                return;
            loading_ = true;
            if (WebViewDelegate* delegate = this->delegate())
                delegate->webViewDidStartLoad(this);
            return;
        }
        // A refused navigation ends stopped, under its own address, and ends the load under way
        // with it: a document that asked while it still loaded stays, its load is over; a load
        // whose server redirected to a refused address never shows, it failed.
        const std::optional<Page::Refusal> refusal = page->takeRefusal(info.url());
        if (refusal && !loading_)
            return;
        loading_ = false;
        WebViewDelegate* delegate = this->delegate();
        if (!delegate)
            return;
        if ((refusal && !refusal->redirect) || info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            delegate->webViewDidFinishLoad(this);
        else if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            delegate->webViewDidFailLoadWithError(this, QStringLiteral("HTTP status %1").arg(info.errorCode()));
        else
            delegate->webViewDidFailLoadWithError(this, info.errorString().isEmpty() ? QStringLiteral("load failed")
                                                                                     : info.errorString());
    });
}

void WebView::registerCommandScheme(const QByteArray& scheme)
{
    if (commandSchemes().contains(scheme))
        return;
    QWebEngineUrlScheme command(scheme);
    // The part after the scheme is kept as written: a command's "host" may be a number, which the
    // browser would otherwise read as an IPv4 address.
    command.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(command);
    commandSchemes().append(scheme);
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

int WebView::historyIndex() const
{
    return view_->page()->history()->currentItemIndex();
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
