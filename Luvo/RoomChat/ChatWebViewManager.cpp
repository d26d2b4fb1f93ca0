#include "Luvo/RoomChat/ChatWebViewManager.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/bundle.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>

namespace {

constexpr qint64 kScrollDelayMs = 500;
// A batch the page never answered (it reloaded, or went away) stops holding the next one back.
constexpr qint64 kBatchTimeOutMs = 2000;
const QString kUserMarker = QStringLiteral("Luvo_Chat_appendItem:");
const QString kNoticeMarker = QStringLiteral("Luvo_Chat_appendNotice:");

} // namespace

ChatWebViewManager::ChatWebViewManager(WebView* webView, QObject* parent)
    : QObject(parent), webView_(webView), lines_(currentUserCredentials().userId)
{
    if (!webView_)
        return;
    webView_->setDelegate(this);
    webView_->loadRequest(
        QUrl::fromLocalFile(Bundle::pathForResource(QStringLiteral("index"), QStringLiteral("html"))));
}

void ChatWebViewManager::keepPageWarm()
{
    static QPointer<WebView> warm;
    if (warm)
        return;
    warm = new WebView(nullptr);
    warm->loadRequest(QUrl::fromLocalFile(Bundle::pathForResource(QStringLiteral("index"), QStringLiteral("html"))));
    // It goes before the application object, as every page does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, warm, [] { delete warm.data(); });
}

ChatWebViewManager::~ChatWebViewManager()
{
    unInit();
}

void ChatWebViewManager::unInit()
{
    scroll_.cancel();
    batchTimeOut_.cancel();
    delegate_ = nullptr;
}

void ChatWebViewManager::call(const QString& script)
{
    // Lines still waiting come first, so the page sees every call in order.
    sendWaiting(true);
    if (webView_)
        webView_->evaluateJavaScript(script);
}

void ChatWebViewManager::appendLine(const QString& script)
{
    waiting_.push_back(script);
    if (waiting_.size() > size_t(kMaxLines))
        waiting_.pop_front(); // the page would drop it at once
    sendWaiting(false);
}

void ChatWebViewManager::sendWaiting(bool evenIfBusy)
{
    if (waiting_.empty() || !webView_ || (batchOnItsWay_ && !evenIfBusy))
        return;
    QString batch;
    for (const QString& script : waiting_)
        batch += script;
    waiting_.clear();
    batchOnItsWay_ = true;
    const quint64 number = ++batchNumber_;
    QPointer<ChatWebViewManager> self(this);
    auto done = [self, number] {
        if (!self || self->batchNumber_ != number)
            return;
        self->batchOnItsWay_ = false;
        self->batchTimeOut_.cancel();
        self->sendWaiting(false);
    };
    batchTimeOut_.cancel();
    batchTimeOut_ = Clock::after(kBatchTimeOutMs, this, done);
    webView_->evaluateJavaScript(batch, [done](const QString&) { done(); });
}

void ChatWebViewManager::scheduleScroll()
{
    // A burst of lines scrolls once.
    scroll_.cancel();
    scroll_ = Clock::after(kScrollDelayMs, this, [this] { call(QStringLiteral("scrollToBottom();")); });
}

ChatLineHtml& ChatWebViewManager::current()
{
    // The user may have logged in or out since the last line.
    lines_.setMyUserId(currentUserCredentials().userId);
    return lines_;
}

void ChatWebViewManager::appendHtmlItem(const QString& fragment)
{
    appendLine(QStringLiteral("appendItem(\"%1\");").arg(ChatLineHtml::escapeCallArgument(fragment)));
    scheduleScroll();
}

void ChatWebViewManager::addSystemMessageAndAddition(const QString& text, const QString& addition)
{
    appendLine(
        QStringLiteral("appendNotice(\"%1\");").arg(ChatLineHtml::escapeCallArgument(lines_.notice(text, addition))));
    scheduleScroll();
}

void ChatWebViewManager::addChatMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().chat(frame));
}

void ChatWebViewManager::addGiftMessageIcon(const QVariantMap& frame, const QString& icon)
{
    appendHtmlItem(current().gift(frame, icon));
}

void ChatWebViewManager::addSubtitleMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().subtitle(frame));
}

void ChatWebViewManager::addSystemAlertMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().systemAlert(frame));
}

void ChatWebViewManager::addSunShineMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().sunShine(frame));
}

void ChatWebViewManager::addSunShineAwardMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().sunShineAward(frame));
}

void ChatWebViewManager::addRedPaperResultMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().redPaperResult(frame));
}

void ChatWebViewManager::addFreshRedPaperMessageIcon(const QVariantMap& frame, const QString& icon)
{
    appendHtmlItem(current().freshRedPaper(frame, icon));
}

void ChatWebViewManager::addUserInMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().userIn(frame));
}

void ChatWebViewManager::addAwardMessage(const QVariantMap& frame)
{
    appendHtmlItem(current().award(frame));
}

void ChatWebViewManager::addLuckyStarMessageIcon(const QVariantMap& frame, const QString& icon)
{
    appendHtmlItem(current().luckyStar(frame, icon));
}

void ChatWebViewManager::addSilenceMessageBy(const ChatPerson& silenced, const ChatPerson& by)
{
    appendHtmlItem(current().silence(silenced, by));
}

void ChatWebViewManager::addKickMessageByWithTime(const ChatPerson& kicked, const ChatPerson& by, int minutes)
{
    appendHtmlItem(current().kick(kicked, by, minutes));
}

QString ChatWebViewManager::historyLine(const QVariantMap& frame) const
{
    switch (frame.value(QStringLiteral("MsgTag")).toInt()) {
    case RoomMsgTag::kChat: return lines_.chat(frame);
    case RoomMsgTag::kUserIn: return lines_.userIn(frame);
    case RoomMsgTag::kAward: return lines_.award(frame);
    case RoomMsgTag::kGift: {
        const qint64 giftId = frame.value(QStringLiteral("giftId")).toLongLong();
        const QVariantList gifts = UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("giftArray"));
        for (const QVariant& entry : gifts) {
            const QVariantMap gift = entry.toMap();
            if (gift.value(QStringLiteral("giftId")).toLongLong() == giftId)
                return lines_.gift(frame, gift.value(QStringLiteral("iphoneSmallIcon")).toString());
        }
        return {}; // a gift no longer in the list gives no line
    }
    default: return {};
    }
}

void ChatWebViewManager::insertMessage(const QVariantMap& frame)
{
    current();
    const QString line = historyLine(frame);
    if (!line.isNull())
        call(QStringLiteral("insertItem(\"%1\", 0);").arg(ChatLineHtml::escapeCallArgument(line)));
}

void ChatWebViewManager::insertDateTag(const QString& text)
{
    call(QStringLiteral("insertTime(\"%1\", 0);").arg(ChatLineHtml::escapeCallArgument(text)));
}

void ChatWebViewManager::clear()
{
    waiting_.clear();
    call(QStringLiteral("clear();"));
}

void ChatWebViewManager::removeTopItem()
{
    call(QStringLiteral("removeTopItem();"));
}

ChatTap ChatWebViewManager::parseTap(const QString& address)
{
    ChatTap tap;
    if (const qsizetype at = address.indexOf(kUserMarker); at >= 0) {
        const QString rest = address.mid(at + kUserMarker.size());
        const qsizetype colon = rest.indexOf(u':', 2);
        if (rest.size() >= 3 && colon >= 2) {
            tap.kind = ChatTap::Kind::User;
            tap.isMys = rest.at(0) == u'1';
            tap.userId = rest.mid(2, colon - 2).toInt();
            tap.nickname = QUrl::fromPercentEncoding(rest.mid(colon + 1).toUtf8());
            return tap;
        }
        // without its ":" the address is read as one without the marker
    }
    if (const qsizetype at = address.indexOf(kNoticeMarker); at >= 0) {
        const QString rest = address.mid(at + kNoticeMarker.size());
        qsizetype end = 0;
        while (end < rest.size() && (rest.at(end).isDigit() || (end == 0 && rest.at(end) == u'-')))
            ++end;
        tap.kind = ChatTap::Kind::Notice;
        tap.event = rest.left(end).toInt();
    }
    return tap;
}

int ChatWebViewManager::fixedLinkEvent(const QUrl& url)
{
    QString base = Settings::string(QString::fromLatin1(Settings::kWebUrl));
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return -1;
    static const char* const kPaths[] = {"/payFromRoom",     "/registerFromRoom", "/loginFromRoom",
                                         "/buyPropFromRoom", "/extra/ticket",     "/share"};
    const QString address = url.toString();
    for (int event = 0; event < 6; ++event) {
        if (address == base + QLatin1String(kPaths[event]))
            return event;
    }
    return -1;
}

bool ChatWebViewManager::webViewShouldStartLoadWithRequest(WebView*, const QUrl& url,
                                                           WebViewNavigationType navigationType, bool isMainFrame)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    const ChatTap tap = parseTap(address);
    if (tap.kind == ChatTap::Kind::User) {
        if (auto* d = delegate())
            d->onUserClickedAndNameIsMys(tap.userId, tap.nickname, tap.isMys);
        return false;
    }
    if (tap.kind == ChatTap::Kind::Notice) {
        if (auto* d = delegate())
            d->onEventClicked(tap.event);
        return false;
    }
    if (navigationType == WebViewNavigationType::LinkClicked) {
        if (const int event = fixedLinkEvent(url); event >= 0) {
            if (auto* d = delegate())
                d->onEventClicked(event);
        } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
            UrlOpener::openURL(url);
        }
        return false; // the page never navigates on a followed link
    }
    // Only the page itself loads here; a frame of a line never does.
    return isMainFrame && url.isLocalFile();
}

void ChatWebViewManager::webViewDidFinishLoad(WebView* webView)
{
    if (loaded_)
        return;
    loaded_ = true;
    if (auto* d = delegate())
        d->onInitWebViewCompleted(webView);
}
