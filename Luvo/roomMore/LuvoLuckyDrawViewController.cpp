#include "Luvo/roomMore/LuvoLuckyDrawViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QRegularExpression>

namespace {

// The red packets' frame types stay theirs whatever a page registers.
bool isReservedModType(int modType)
{
    return modType == 211 || modType == 212;
}

QJsonValue propertyValue(const MeInfo& record, const QString& key)
{
    const QMetaObject& meta = MeInfo::staticMetaObject;
    const int index = meta.indexOfProperty(key.toLatin1().constData());
    if (index < 0)
        return QJsonValue::Null;
    const QVariant value = meta.property(index).readOnGadget(&record);
    switch (value.metaType().id()) {
    case QMetaType::LongLong: return QJsonValue(double(value.toLongLong()));
    case QMetaType::Int: return QJsonValue(value.toInt());
    case QMetaType::Double: return QJsonValue(value.toDouble());
    case QMetaType::QString: return QJsonValue(value.toString());
    default: return QJsonValue::Null;
    }
}

} // namespace

LuvoLuckyDrawViewController::LuvoLuckyDrawViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoLuckyDrawViewController::~LuvoLuckyDrawViewController()
{
    if (RoomExtras* room = videoChatViewController_.data())
        room->closeGame(this);
}

QUrl LuvoLuckyDrawViewController::gameUrl()
{
    QString base = Settings::string(QStringLiteral("asset_url"));
    if (base.isEmpty())
        base = Settings::webUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QLatin1String(kGamePath));
}

QString LuvoLuckyDrawViewController::scriptStringLiteral(const QString& text)
{
    QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    QString literal = array.mid(1, array.size() - 2);
    // Valid in JSON, but line ends in older script engines.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

bool LuvoLuckyDrawViewController::isDottedName(const QString& name)
{
    static const QRegularExpression dotted(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*(\\.[A-Za-z_$][A-Za-z0-9_$]*)*$"));
    return dotted.match(name).hasMatch();
}

const QStringList& LuvoLuckyDrawViewController::readableProperties()
{
    static const QStringList keys{"userId",     "nickname", "gender",           "richLevel",
                                  "actorLevel", "money",    "portrait_path_128"};
    return keys;
}

const QStringList& LuvoLuckyDrawViewController::writableProperties()
{
    static const QStringList keys{"money"};
    return keys;
}

void LuvoLuckyDrawViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    webView_ = new WebView(view(), WebView::Profile::Own);
    webView_->setObjectName(QStringLiteral("luckyDrawWebView"));
    setViewFrame(webView_, viewBounds(view()));
    setAutoresizingMask(webView_, kAutoresizingFlexibleSize);
    webView_->setDelegate(this);
    loadWebView();
}

void LuvoLuckyDrawViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    // After a recharge the page learns the new balance.
    const std::shared_ptr<MeInfo> user = context().user();
    dataProperty(QJsonObject{{"key", "money"}, {"data", QString::number(user ? user->money : 0)}});
}

void LuvoLuckyDrawViewController::loadWebView()
{
    showLoadingView(QString());
    webView_->loadRequest(gameUrl());
}

bool LuvoLuckyDrawViewController::isGamePage(const QUrl& url) const
{
    const QUrl game = gameUrl();
    return url.scheme() == game.scheme() && url.host() == game.host() && url.port(80) == game.port(80);
}

bool LuvoLuckyDrawViewController::isErrorPage(const QUrl& url) const
{
    return url.isLocalFile() &&
           url.toLocalFile() == Bundle::pathForResource(QStringLiteral("404"), QStringLiteral("html"));
}

bool LuvoLuckyDrawViewController::webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url,
                                                                    WebViewNavigationType navigationType,
                                                                    bool isMainFrame)
{
    const QString text = QUrl::fromPercentEncoding(url.toEncoded());
    const qsizetype at = text.indexOf(QStringLiteral("app="));
    if (at < 0) {
        // The screen shows the game and its error page, nothing else; frames inside may load.
        return !isMainFrame || isGamePage(url) || isErrorPage(url);
    }
    // Only the game page's own request is a command, never a server's redirect.
    if (isMainFrame && navigationType != WebViewNavigationType::Redirect && isGamePage(webView->requestingUrl()))
        runCommand(text.mid(at + 4));
    else
        LUVO_LOG(QStringLiteral("a command from outside the game page was dropped"));
    return false;
}

void LuvoLuckyDrawViewController::webViewDidFailLoadWithError(WebView*, const QString&)
{
    webView_->loadRequest(QUrl::fromLocalFile(Bundle::pathForResource(QStringLiteral("404"), QStringLiteral("html"))));
    hideLoadingView();
}

void LuvoLuckyDrawViewController::runCommand(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject command = document.object();
    const QString cmd = command.value(QStringLiteral("cmd")).toString();
    const QJsonValue data = command.value(QStringLiteral("data"));
    if (cmd == QLatin1String("registerGame"))
        registerGame(data);
    else if (cmd == QLatin1String("sendMessage"))
        sendMessage(data);
    else if (cmd == QLatin1String("loading"))
        shouldShowloadingView(data);
    else if (cmd == QLatin1String("getProperty"))
        getProperty(data);
    else if (cmd == QLatin1String("setProperty"))
        setProperty(data);
    else if (cmd == QLatin1String("alert"))
        showAlert(data);
    else if (cmd == QLatin1String("PaymentMethods"))
        showRechargeView();
    else if (cmd == QLatin1String("quitGame"))
        quitGame();
    else if (cmd == QLatin1String("heartBeatInterval"))
        heartBeat();
    // "share" and anything else: nothing.
}

void LuvoLuckyDrawViewController::registerGame(const QJsonValue& data)
{
    const int modType = data.toObject().value(QStringLiteral("modType")).toInt();
    if (modType <= 0 || isReservedModType(modType)) {
        LUVO_LOG(QStringLiteral("a game may not take frame type %1").arg(modType));
        return;
    }
    gameId_ = modType;
    if (RoomExtras* room = videoChatViewController_.data()) {
        QPointer<LuvoLuckyDrawViewController> self(this);
        room->openGame(this, gameId_, [self](const QVariantMap& frame) {
            if (self)
                self->onMessage(QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(frame)).toJson(QJsonDocument::Compact)));
        });
    }
}

void LuvoLuckyDrawViewController::sendMessage(const QJsonValue& data)
{
    const QJsonObject frame = data.toObject();
    if (gameId_ == 0 || frame.value(QStringLiteral("modType")).toInt() != gameId_) {
        LUVO_LOG(QStringLiteral("a game frame of another type was not sent"));
        return;
    }
    if (!LuvoTools::checkNetworkConnection()) {
        connectFailed();
        return;
    }
    if (RoomExtras* room = videoChatViewController_.data())
        room->sendMsg(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void LuvoLuckyDrawViewController::shouldShowloadingView(const QJsonValue& data)
{
    const QJsonObject args = data.toObject();
    if (args.value(QStringLiteral("show")).toInt() != 0)
        showLoadingView(args.value(QStringLiteral("txt")).toString());
    else
        hideLoadingView();
}

void LuvoLuckyDrawViewController::getProperty(const QJsonValue& data)
{
    const QString key = data.toObject().value(QStringLiteral("key")).toString();
    QJsonValue value = QJsonValue::Null; // unknown and unreadable keys answer null
    const std::shared_ptr<MeInfo> user = context().user();
    if (user && readableProperties().contains(key))
        value = propertyValue(*user, key);
    dataProperty(QJsonObject{{"key", key}, {"data", value}});
}

void LuvoLuckyDrawViewController::setProperty(const QJsonValue& data)
{
    const QJsonObject args = data.toObject();
    const QString key = args.value(QStringLiteral("key")).toString();
    const std::shared_ptr<MeInfo> user = context().user();
    if (!user || !writableProperties().contains(key)) {
        LUVO_LOG(QStringLiteral("the game may not set %1").arg(key));
        return;
    }
    const QJsonValue value = args.value(QStringLiteral("data"));
    if (key == QLatin1String("money") && (value.isDouble() || value.isString()))
        user->money = value.isDouble() ? qint64(value.toDouble()) : value.toString().toLongLong();
}

void LuvoLuckyDrawViewController::showAlert(const QJsonValue& data)
{
    const QJsonObject args = data.toObject();
    const QString txt = args.value(QStringLiteral("txt")).toString();
    if (args.value(QStringLiteral("mode")).toString() == QLatin1String("toast")) {
        showToastView(txt);
        return;
    }
    if (noticeView_)
        noticeView_->dismissNoticeView();
    const QJsonValue yes = args.value(QStringLiteral("yes"));
    const bool single = yes.isString() ? yes.toString().toInt() != 0 : yes.toInt() != 0;
    const QString yesStyle = args.value(QStringLiteral("yesstyle")).toString();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setClickBackgroundToCancel(false);
    noticeView_->showPlainTextNoticeView(view(), args.value(QStringLiteral("title")).toString(), txt,
                                         single ? QString() : localizedString(QStringLiteral("Cancel")),
                                         yesStyle.isEmpty() ? localizedString(QStringLiteral("确定")) : yesStyle, 0,
                                         this);
    const QString callback = args.value(QStringLiteral("callfunction")).toString();
    strCallBackFunction_ = isDottedName(callback) ? callback : QString();
}

void LuvoLuckyDrawViewController::hideAlertView(int result)
{
    if (!strCallBackFunction_.isEmpty())
        callPage(QStringLiteral("%1(%2)").arg(strCallBackFunction_).arg(result));
    strCallBackFunction_.clear();
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoLuckyDrawViewController::quitGame()
{
    if (NavigationController* nav = navigationController())
        nav->popViewController(true);
}

void LuvoLuckyDrawViewController::heartBeat()
{
    if (!LuvoTools::isNetworkConnection())
        connectFailed();
}

void LuvoLuckyDrawViewController::onMessage(const QString& json)
{
    callPage(QStringLiteral("window.gameAPIJS.onMessage(%1)").arg(scriptStringLiteral(json)));
}

void LuvoLuckyDrawViewController::dataProperty(const QJsonObject& property)
{
    const QString json = QString::fromUtf8(QJsonDocument(property).toJson(QJsonDocument::Compact));
    callPage(QStringLiteral("window.gameAPIJS.dataProperty(%1 )").arg(scriptStringLiteral(json)));
}

void LuvoLuckyDrawViewController::connectFailed()
{
    callPage(QStringLiteral("window.gameAPIJS.connectFailed()"));
}

void LuvoLuckyDrawViewController::cmdContinue()
{
    callPage(QStringLiteral("window.gameAPIJS.cmdContinue()"));
}

void LuvoLuckyDrawViewController::callPage(const QString& script)
{
    if (webView_)
        webView_->evaluateJavaScript(script);
}
