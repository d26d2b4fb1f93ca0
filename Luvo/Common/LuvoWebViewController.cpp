#include "Luvo/Common/LuvoWebViewController.h"

#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/ShareTargetDispatcher.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/diagnostics.h"
#include "platform/notification_center.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

// Keeps `view` as large as its parent, whatever size the parent takes.
class FillsParent : public QObject {
public:
    FillsParent(QWidget* view, QWidget* parent) : QObject(parent), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && view_ && watched == parent())
            setViewFrame(view_, viewBounds(static_cast<QWidget*>(watched)));
        return false;
    }

private:
    QPointer<QWidget> view_;
};

constexpr char kTicketScheme[] = "tarsin.luvo.room.ticket.purchased://";
// The ticket page tells of a purchase by loading the scheme's address from its own script: the
// browser has to know the scheme for that load to reach the bridge. Registered as the program loads,
// before the browser starts.
[[maybe_unused]] const bool ticketSchemeRegistered = [] {
    WebView::registerCommandScheme(QByteArray(kTicketScheme).chopped(3));
    return true;
}();
constexpr char kUnicomCpid[] = "luqz";

// A configured base address without its trailing slashes; null when not configured.
QString base(const QString& setting)
{
    QString value = Settings::string(setting);
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

QString webBase()
{
    return base(QString::fromLatin1(Settings::kWebUrl));
}

QString mobileWebBase()
{
    return base(QStringLiteral("mobile_web_url"));
}

// The carrier's order pages: "http://<carrier host>:8090/video" as configured.
QString unicomBase()
{
    return base(QStringLiteral("unicom_url"));
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    if (a.scheme().isEmpty() || a.host().isEmpty())
        return false;
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort) == b.port(defaultPort);
}

// Any address on the carrier's server (its scheme, host and port), whatever its path.
bool isCarrierAddress(const QString& address)
{
    const QUrl carrier(unicomBase());
    return carrier.isValid() && !carrier.host().isEmpty() && sameOrigin(QUrl(address), carrier);
}

QString originText(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

// The page may have the user's record: it was opened on the application's web host (or the mobile
// web host's application pages) and still shows one of them.
bool mayReceiveUserInfo(const QString& startUrl, const QUrl& page)
{
    const QString web = webBase();
    const QString mobile = mobileWebBase();
    const bool startedThere = (!web.isEmpty() && startUrl.startsWith(web + u'/')) ||
                              (!mobile.isEmpty() && startUrl.startsWith(mobile + QStringLiteral("/app")));
    if (!startedThere)
        return false;
    return (!web.isEmpty() && sameOrigin(page, QUrl(web))) ||
           (!mobile.isEmpty() && sameOrigin(page, QUrl(mobile)) && page.path().startsWith(QStringLiteral("/app")));
}

void postMyInfoChanged()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kMyInfoChangedNotification));
}

// A decimal balance as the page gives it; nothing for a text that is no number or out of range.
std::optional<qint64> balanceOf(const QString& text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(number));
}

// The balance a ticket-purchased address carries as its host. The URL parser writes a number that
// fits in 32 bits as the IPv4 address it would be ("1100" arrives as "0.0.4.76"): that form is read
// back as the number.
std::optional<qint64> ticketBalanceOf(const QString& host)
{
    if (const std::optional<qint64> whole = balanceOf(host))
        return whole;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    qint64 number = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int byte = part.toInt(&ok);
        if (!ok || part.size() > 3 || byte < 0 || byte > 255)
            return std::nullopt;
        number = number * 256 + byte;
    }
    return number;
}

// The number of a carrier flow-warning address ("...mob=<number>&flowwarn=1"), its doubly escaped
// percent signs undone; nothing when the address is none or its number part is too short.
std::optional<QString> flowWarningNumber(const QString& address)
{
    const qsizetype mob = address.indexOf(QStringLiteral("mob="));
    if (!address.endsWith(QStringLiteral("&flowwarn=1")) || mob < 0)
        return std::nullopt;
    QString text = address.mid(mob + 4);
    if (text.size() <= 15)
        return std::nullopt;
    while (text.contains(QStringLiteral("%25")))
        text.replace(QStringLiteral("%25"), QStringLiteral("%"));
    text.chop(11); // "&flowwarn=1"
    return text;
}

// The carrier's own pages, which load in the page.
bool isUnicomPage(const QString& address)
{
    const QString pages = unicomBase();
    for (const char* page : {"/order.do", "/cancelOrder.do", "/smsNumber.do"})
        if (address.startsWith(pages + QLatin1String(page)))
            return true;
    return false;
}

// The page's answer as an object (empty for anything else), read as every reply is.
QVariantMap jsonObjectOf(const QString& text)
{
    return JSONValue(text).toMap();
}

} // namespace

const char* const LuvoWebViewController::kResumeScript =
    "window.hasOwnProperty(\"onResume\") ? window.onResume() : void(0);";

enum class LuvoWebViewController::Command {
    Load, // not a command: the page loads the address
    GetUserInfo,
    Unicom,
    UpdateMoney,
    BoughtVip,
    PaymentMethods,
    StartCustomActivity,
    Share,
    Close,
    AppStore,
    TicketPurchased,
    RoomOrContest,
};

LuvoWebViewController::LuvoWebViewController(const QString& title, const QString& url)
    : url_(url), shareTitle_(localizedString(QStringLiteral("Lutaro")))
{
    setTitle(title);
}

LuvoWebViewController::LuvoWebViewController(const QString& title, const QString& url, const QString& shareText,
                                             const QString& picUrl)
    : LuvoWebViewController(title, url)
{
    shareText_ = shareText;
    sharePicUrl_ = picUrl;
}

LuvoWebViewController::~LuvoWebViewController()
{
    if (webView_)
        webView_->setDelegate(nullptr);
}

int LuvoWebViewController::lastShareIndex()
{
    return ShareTargetDispatcher::lastShareIndex();
}

QByteArray LuvoWebViewController::userInfoJson(const MeInfo& me)
{
    // Qt's JSON keeps the members in its own order; the page gets them in the documented one.
    QList<std::pair<QString, QJsonValue>> members = {
        {QStringLiteral("userId"), me.userId},
        {QStringLiteral("token"), me.token},
        {QStringLiteral("sex"), me.gender},
        {QStringLiteral("avatarUrl"), me.portrait_path_128},
        {QStringLiteral("currentMoney"), QJsonValue(qint64(me.money))},
        {QStringLiteral("nickName"), me.nickname},
    };
    if (me.isBindPhone())
        members.append({QStringLiteral("phoneNumber"), me.phoneNum});
    members.append({QStringLiteral("richLv"), me.richLevel});
    members.append({QStringLiteral("vipType"), me.isSuperVip() ? 100001 : me.isVip() ? 100002 : 0});
    QByteArray json = "{";
    for (const auto& [key, value] : members) {
        if (json.size() > 1)
            json += ',';
        // Each member through the JSON writer: texts from the server are escaped, never pasted.
        QByteArray member = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
        json += member.mid(1, member.size() - 2);
    }
    json += '}';
    return json;
}

bool LuvoWebViewController::isBridgeOrigin(const QUrl& page)
{
    QStringList origins = {webBase(), mobileWebBase(), unicomBase()};
    // A list in the package; an environment override is one text of origins between spaces.
    const QVariant extra = Settings::value(QStringLiteral("web_bridge_origins"));
    if (extra.typeId() == QMetaType::QString)
        origins << extra.toString().split(u' ', Qt::SkipEmptyParts);
    else
        for (const QVariant& origin : extra.toList())
            origins << origin.toString();
    for (const QString& origin : origins)
        if (!origin.isEmpty() && sameOrigin(page, QUrl(origin)))
            return true;
    return false;
}

// --- Life cycle ----------------------------------------------------------------------------------

void LuvoWebViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    QWidget* root = view();
    webView_ = new WebView;
    webView_->setObjectName(QStringLiteral("webView"));
    setViewFrame(webView_, viewBounds(root));
    addSubview(root, webView_);
    // The page follows its screen's size: a landscape presentation lays the screen out after it
    // has appeared.
    root->installEventFilter(new FillsParent(webView_, root));
    setTitle(title());
    if (!LuvoTools::checkNetworkConnection())
        return;
    webView_->setDelegate(this);
    loadStartPage();
    if (!shareText_.isEmpty() || !sharePicUrl_.isEmpty())
        setRightBarItemAction(localizedString(QStringLiteral("分享")), [this] { onShareBtnClicked(); });
}

void LuvoWebViewController::loadStartPage()
{
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    if (postBody_.isNull())
        webView_->loadRequest(QUrl(url_));
    else
        webView_->loadPostRequest(QUrl(url_), postBody_);
}

void LuvoWebViewController::onRetryButtonTaped(QObject* sender)
{
    LuvoBaseViewController::onRetryButtonTaped(sender);
    failed_ = false;
    if (webView_ && LuvoTools::checkNetworkConnection())
        loadStartPage();
}

void LuvoWebViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (webView_) {
        setViewFrame(webView_, viewBounds(view()));
        webView_->evaluateJavaScript(QString::fromLatin1(kResumeScript));
    }
}

void LuvoWebViewController::onBackButtonTaped(QObject* sender)
{
    const QString mobile = mobileWebBase();
    const bool appPage = !mobile.isEmpty() && url_.startsWith(mobile + QStringLiteral("/app"));
    // A start page that answered a posted form is not shown again by going back: the browser
    // would have to post the form once more, and shows an empty page instead. Back from the page
    // right after it leaves the screen.
    const bool backToPostedStart = !postBody_.isNull() && webView_ && webView_->historyIndex() <= 1;
    if (webView_ && webView_->canGoBack() && !appPage && !backToPostedStart) {
        webView_->goBack();
        return;
    }
    LuvoBaseViewController::onBackButtonTaped(sender);
}

// --- The browser ---------------------------------------------------------------------------------

void LuvoWebViewController::webViewDidStartLoad(WebView* webView)
{
    if (userAgentRead_)
        return;
    userAgentRead_ = true;
    webView->evaluateJavaScript(QStringLiteral("navigator.userAgent"), [](const QString& agent) {
        if (agent.isNull() || agent.contains(QStringLiteral("Luvo Native")))
            return;
        const QString ours = agent + QStringLiteral(" Luvo Native/") + Settings::shortVersion();
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("UserAgent"), ours}, {QStringLiteral("User-Agent"), ours}});
    });
}

void LuvoWebViewController::webViewDidFinishLoad(WebView* webView)
{
    hideLoadingView();
    if (!failed_)
        setViewHidden(webView, false);
}

void LuvoWebViewController::webViewDidFailLoadWithError(WebView* webView, const QString& error)
{
    hideLoadingView();
    // Without the query: page addresses may carry the user's token.
    LUVO_LOG(QStringLiteral("page %1 failed: %2").arg(webView->url().adjusted(QUrl::RemoveQuery).toString(), error));
    showToastView(localizedString(QStringLiteral("Loading Failed")));
    // What a server answers to a failed load (an error page, a JSON refusal) is not for the user:
    // the failure view takes the page's place until a retry loads it.
    if (failed_)
        return;
    failed_ = true;
    setViewHidden(webView, true);
    showErrorView();
}

LuvoWebViewController::Command LuvoWebViewController::commandOf(const QString& address)
{
    const QString store = QStringLiteral("https://") + Settings::string(QStringLiteral("app_store_host"));
    if (address.endsWith(QStringLiteral("getUserInfo")))
        return Command::GetUserInfo;
    if (isCarrierAddress(address)) {
        const bool result = address.contains(QStringLiteral("&pay=1")) || address.contains(QStringLiteral("&pay=3")) ||
                            flowWarningNumber(address);
        return !result && isUnicomPage(address) ? Command::Load : Command::Unicom;
    }
    if (address.endsWith(QStringLiteral("updateMoney")))
        return Command::UpdateMoney;
    if (address.endsWith(QStringLiteral("boughtVip")))
        return Command::BoughtVip;
    if (address.endsWith(QStringLiteral("PaymentMethods")))
        return Command::PaymentMethods;
    if (address.endsWith(QStringLiteral("startCustomActivity")))
        return Command::StartCustomActivity;
    if (address.endsWith(QStringLiteral("share")))
        return Command::Share;
    if (address.endsWith(QStringLiteral("gotoHomePage")) || address.endsWith(QStringLiteral("complete(true)")) ||
        address.endsWith(QStringLiteral("complete(false)")))
        return Command::Close;
    if (store.size() > 8 && address.startsWith(store))
        return Command::AppStore;
    if (address.startsWith(QLatin1String(kTicketScheme)))
        return Command::TicketPurchased;
    if (LuvoTools::parseRoomIdFromUrl(address) != 0 || LuvoTools::parseMatchIdFromUrl(address) != 0)
        return Command::RoomOrContest;
    return Command::Load;
}

bool LuvoWebViewController::webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url,
                                                              WebViewNavigationType navigationType, bool isMainFrame)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    const Command command = commandOf(address);
    if (command == Command::Load)
        return true;
    // A command is the page's own request: a redirect is any server's answer, whatever page
    // started the load.
    const bool redirect = navigationType == WebViewNavigationType::Redirect;
    if (!isMainFrame || redirect || !isBridgeOrigin(webView->requestingUrl())) {
        LUVO_LOG(QStringLiteral("page command refused: %1 asked from %2")
                     .arg(redirect      ? QStringLiteral("a redirect")
                          : isMainFrame ? QStringLiteral("the main frame")
                                        : QStringLiteral("a frame"),
                          originText(webView->requestingUrl())));
        return false;
    }
    run(command, address);
    return false;
}

void LuvoWebViewController::run(Command command, const QString& address)
{
    switch (command) {
    case Command::Load: break;
    case Command::GetUserInfo: sendUserInfo(); break;
    case Command::Unicom: unicomOrderFlow(address); break;
    case Command::UpdateMoney:
        webView_->evaluateJavaScript(QStringLiteral("window.ios.updateMoney();"),
                                     [this](const QString& result) { updateMoney(result); });
        break;
    case Command::BoughtVip:
        webView_->evaluateJavaScript(QStringLiteral("window.ios.boughtVip();"),
                                     [web = context().web](const QString& result) {
                                         LuvoWebEntryPoints* app = web;
                                         if (std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr) {
                                             me->updateProps(result.trimmed().toInt());
                                             postMyInfoChanged();
                                         }
                                     });
        break;
    case Command::PaymentMethods:
        if (LuvoEntryPoints* app = context().app)
            app->showRechargeView();
        break;
    case Command::StartCustomActivity:
        webView_->evaluateJavaScript(QStringLiteral("window.ios.customActivity();"),
                                     [this](const QString& result) { customActivity(result); });
        break;
    case Command::Share:
        webView_->evaluateJavaScript(QStringLiteral("window.ios.share();"),
                                     [this](const QString& result) { readShareData(result); });
        break;
    case Command::Close:
        if (NavigationController* nav = navigationController())
            nav->popViewController(true);
        break;
    case Command::AppStore: UrlOpener::openURL(QUrl(address)); break;
    case Command::TicketPurchased: {
        // The balance is the host, read from the text: a number past 32 bits stays as written, a
        // smaller one comes as the IPv4 address the URL parser made of it.
        QString host = address.mid(qsizetype(sizeof(kTicketScheme)) - 1);
        host = host.left(host.indexOf(QRegularExpression(QStringLiteral("[/?#]"))));
        LuvoWebEntryPoints* app = context().web;
        std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
        const std::optional<qint64> money = ticketBalanceOf(host);
        if (me && money) {
            me->money = *money;
            postMyInfoChanged();
        }
        break;
    }
    case Command::RoomOrContest: openRoomOrContest(address); break;
    }
}

void LuvoWebViewController::sendUserInfo()
{
    LuvoEntryPoints* app = context().app;
    LuvoWebEntryPoints* web = context().web;
    std::shared_ptr<MeInfo> me = web ? web->userDetailInfo() : nullptr;
    if (!app || !app->isUserLogined() || !me || !mayReceiveUserInfo(url_, webView_->url()))
        return;
    // The page may have moved on by the time the script runs: the script itself checks that it
    // still runs on the origin the record was meant for.
    const QByteArray origin = QJsonDocument(QJsonArray{originText(webView_->url())}).toJson(QJsonDocument::Compact);
    webView_->evaluateJavaScript(QStringLiteral("if (location.origin === %1[0]) window.ios.userInfo(%2);")
                                     .arg(QString::fromUtf8(origin), QString::fromUtf8(userInfoJson(*me))));
}

void LuvoWebViewController::updateMoney(const QString& result)
{
    LuvoWebEntryPoints* app = context().web;
    std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    const std::optional<qint64> money = balanceOf(result);
    if (!me || !money)
        return;
    me->money = *money;
    postMyInfoChanged();
}

void LuvoWebViewController::customActivity(const QString& result)
{
    const QString target = jsonObjectOf(result).value(QStringLiteral("target")).toString();
    if (target == QLatin1String("UserLogin")) {
        if (LuvoEntryPoints* app = context().app)
            app->showLoginView();
    } else if (target == QLatin1String("BindPhone")) {
        LuvoWebEntryPoints* app = context().web;
        ViewController* bind = app ? app->makeEnterPhoneNumViewController(kBindPhoneSmsType) : nullptr;
        if (bind && navigationController())
            navigationController()->pushViewController(bind, true);
    }
}

void LuvoWebViewController::readShareData(const QString& result)
{
    const QVariantMap data = jsonObjectOf(result);
    shareText_ = data.value(QStringLiteral("text")).toString();
    sharePicUrl_ = data.value(QStringLiteral("image")).toString();
    shareTitle_ = data.value(QStringLiteral("title")).toString();
    shareUrl_ = data.value(QStringLiteral("shareUrl")).toString();
    onShareBtnClicked();
}

void LuvoWebViewController::openRoomOrContest(const QString& address)
{
    if (const int roomId = LuvoTools::parseRoomIdFromUrl(address)) {
        const QVariantMap query = LuvoTools::parseQueryFromUrl(address).value_or(QVariantMap());
        if (LuvoEntryPoints* app = context().app)
            app->enterVideoChatRoomWithExtraInfo(
                roomId, {{QStringLiteral("roomMode"), query.value(QStringLiteral("mode")).toInt()}});
        return;
    }
    const int matchId = LuvoTools::parseMatchIdFromUrl(address);
    LuvoWebEntryPoints* web = context().web;
    LuvoEntryPoints* app = context().app;
    ViewController* details = web ? web->makeCompetitionDetailsViewController(matchId) : nullptr;
    if (details && app && app->navController())
        app->navController()->pushViewController(details, true);
}

// --- The carrier's order flow --------------------------------------------------------------------

void LuvoWebViewController::popAppNavigation()
{
    if (LuvoEntryPoints* app = context().app)
        if (NavigationController* nav = app->navController())
            nav->popViewController(true);
}

void LuvoWebViewController::unicomOrderFlow(const QString& address)
{
    LuvoWebEntryPoints* web = context().web;
    std::shared_ptr<UnicomOrderInfo> unicom = web ? web->unicomInfo() : nullptr;
    const bool ordered = address.contains(QStringLiteral("&pay=1"));
    if (ordered || address.contains(QStringLiteral("&pay=3"))) {
        popAppNavigation();
        if (!unicom)
            return;
        // The page only says the order went through; the plan check with the server decides.
        web->updateUnicomInfo(unicom->usermob(), [ordered, app = web] {
            std::shared_ptr<UnicomOrderInfo> info = app ? app->unicomInfo() : nullptr;
            if (!ordered || !info || info->State() != 1)
                return;
            auto* alert =
                new AlertView(QString(), QStringLiteral("尊敬的联通3G用户，您已成功订购“联通直播流量包”业务。"),
                              app->unicomAlertDelegate(), QStringLiteral("立即体验"));
            alert->setTag(kTagUnicomOrderedAlert);
            alert->show();
        });
        return;
    }
    if (const std::optional<QString> number = flowWarningNumber(address)) {
        unicomFlowWarning(*number);
        return;
    }
    popAppNavigation(); // any other address of the carrier's host that is not one of its pages
}

void LuvoWebViewController::unicomFlowWarning(const QString& number)
{
    LuvoWebEntryPoints* web = context().web;
    std::shared_ptr<UnicomOrderInfo> unicom = web ? web->unicomInfo() : nullptr;
    if (!unicom)
        return;
    unicom->setUsermob(number);
    web->updateUnicomInfo(unicom->usermob(), [number, context = context()] {
        LuvoWebEntryPoints* app = context.web;
        LuvoEntryPoints* shell = context.app;
        std::shared_ptr<UnicomOrderInfo> info = app ? app->unicomInfo() : nullptr;
        NavigationController* nav = shell ? shell->navController() : nullptr;
        if (!info || !nav)
            return;
        if (info->State() == 1) {
            nav->popViewController(true);
            if (auto* top = qobject_cast<LuvoBaseViewController*>(nav->topViewController()))
                top->showToastView(QStringLiteral("校验成功"));
            return;
        }
        const QString placeholder =
            QString::fromLatin1(QUrl::toPercentEncoding(Settings::string(QStringLiteral("unicom_order_callback_url"))));
        const QString order = unicomBase() + QStringLiteral("/order.do?syncurl=") + placeholder +
                              QStringLiteral("&cpid=") + QLatin1String(kUnicomCpid) + QStringLiteral("&userid=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(number)) + QStringLiteral("&callback=") +
                              placeholder;
        nav->pushViewController(new LuvoWebViewController(localizedString(QStringLiteral("订购确认")), order), true);
    });
}

// --- Sharing -------------------------------------------------------------------------------------

void LuvoWebViewController::onShareBtnClicked()
{
    LuvoWebEntryPoints* web = context().web;
    if (!sharePicUrl_.isEmpty() && !cachedImage_ && web) {
        QPointer<LuvoWebViewController> self(this);
        web->getFilePathAsync(sharePicUrl_, [self](const QString& path) {
            if (!self)
                return;
            WebImage::imageWithContentsOfFileAsync(self, path, [self](const ImagePtr& image) {
                self->cachedImage_ = image;
                self->showShareSheet();
            });
        });
        return;
    }
    showShareSheet();
}

void LuvoWebViewController::showShareSheet()
{
    LuvoEntryPoints* app = context().app;
    QWidget* window = app && app->windowView() ? app->windowView() : view()->window();
    auto* sheet = new LXActivity(localizedString(QStringLiteral("Sharing to friend")), this,
                                 localizedString(QStringLiteral("Cancel")));
    sheet->showInView(window);
}

void LuvoWebViewController::didClickOnImageIndex(int imageIndex)
{
    QPointer<LuvoWebViewController> self(this);
    const auto toast = [self](const QString& text) {
        if (self)
            self->showToastView(text);
    };
    if (ShareTargetDispatcher::dispatch(context(), imageIndex, shareContent(), view(), this, this, toast) ==
        ShareTargetDispatcher::Result::AwaitingBinding)
        return; // the bind alert shows; the picture stays for the share that follows
    cachedImage_ = nullptr;
}

ShareContent LuvoWebViewController::shareContent() const
{
    return ShareContent{shareText_, shareText_, shareTitle_, getShareTitle(), getShareUrl(), cachedImage_};
}

void LuvoWebViewController::showShareViewController()
{
    ShareTargetDispatcher::showShareViewController(context(), shareContent());
}

QString LuvoWebViewController::getShareUrl() const
{
    if (!shareUrl_.isEmpty())
        return shareUrl_;
    for (const QString& marker : {QStringLiteral("?userid="), QStringLiteral("&userid=")}) {
        const qsizetype at = url_.indexOf(marker);
        if (at >= 0)
            return url_.left(at);
    }
    return url_;
}

QString LuvoWebViewController::getShareTitle() const
{
    return localizedString(QStringLiteral("活动分享"));
}

QString LuvoWebViewController::formatPublishText() const
{
    return ShareTargetDispatcher::smsBody(shareText_, getShareUrl());
}

void LuvoWebViewController::otherPlatformDidAutherized(OtherPlatformAuth*)
{
    showLoadingView(localizedString(QStringLiteral("Being bound ...")));
}

void LuvoWebViewController::otherPlatformDidAuthCancelled(OtherPlatformAuth*)
{
    cachedImage_ = nullptr;
}

void LuvoWebViewController::otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString& error)
{
    hideLoadingView();
    if (!error.isNull())
        showToastView(error);
    else
        showShareViewController();
    cachedImage_ = nullptr;
}
