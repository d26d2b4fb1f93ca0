/*
 * Queues chat lines and script calls for a web page, feeds them to it in order, and reads the
 * addresses the page tries to load as taps. The add methods store a closure; scriptOf later turns
 * it into a script call, and sendWaiting joins the waiting calls into one batch. The page's
 * answer, or a timeout, lets the next batch go. Nothing is sent until webViewDidFinishLoad has set
 * loaded_. The builder lines_ is shared, and its user id changes as queued lines are built, so
 * code that builds for the current user must set the id first.
 */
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

#include <algorithm>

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
    // With no view loaded_ stays false, so lines only gather, up to kMaxLines, and waitingLines
    // can still read them.
    if (!webView_)
        return;
    // The delegate is set before the load starts, so the end of the load cannot be missed; without
    // that call the queue would never be sent.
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
    // Both tasks call back into this object, so they are cancelled before it goes. The destructor
    // runs this again after an owner's own call.
    scroll_.cancel();
    batchTimeOut_.cancel();
    delegate_ = nullptr;
}

// Inserts, clears and scrolls come this way. Once the page has loaded, the queue is flushed even
// while a batch is on its way, so a call does not overtake a line added before it. With no view
// the script is dropped.
void ChatWebViewManager::call(const QString& script)
{
    // Before the page has loaded, the call waits behind the lines made before it.
    if (webView_ && !loaded_) {
        appendLine({{}, WaitingLine::kAsBuilt, false, script});
        return;
    }
    // Lines still waiting come first, so the page sees every call in order.
    sendWaiting(true);
    if (webView_)
        webView_->evaluateJavaScript(script);
}

void ChatWebViewManager::appendLine(WaitingLine line)
{
    waiting_.push_back(std::move(line));
    // Calls queued before the load count towards the limit too. If 250 lines come while a batch is
    // away, the oldest 50 are dropped here. With no batch away, a line goes out at once by itself.
    if (waiting_.size() > size_t(kMaxLines))
        waiting_.pop_front(); // the page would drop it at once
    sendWaiting(false);
}

void ChatWebViewManager::appendItemFor(std::function<QString(const ChatLineHtml&)> fragment)
{
    // The user id is taken now although the fragment is built later, so a login or logout in
    // between does not change whom the line is built for.
    appendLine({std::move(fragment), currentUserCredentials().userId, false});
    scheduleScroll();
}

QString ChatWebViewManager::scriptOf(const WaitingLine& line)
{
    if (!line.script.isEmpty())
        return line.script;
    // This leaves lines_ set to the line's user after the script is built. A kAsBuilt line leaves
    // the id as it was last set.
    if (line.userId != WaitingLine::kAsBuilt)
        lines_.setMyUserId(line.userId);
    // The fragment ends up between double quotes in a script, so it is escaped as a call argument
    // first.
    const QString fragment = ChatLineHtml::escapeCallArgument(line.fragment(lines_));
    return line.notice ? QStringLiteral("appendNotice(\"%1\");").arg(fragment)
                       : QStringLiteral("appendItem(\"%1\");").arg(fragment);
}

QStringList ChatWebViewManager::waitingLines()
{
    // Reading the scripts removes nothing from the queue; each line is built again when its batch
    // goes.
    QStringList scripts;
    for (const WaitingLine& line : waiting_)
        scripts << scriptOf(line);
    return scripts;
}

void ChatWebViewManager::sendWaiting(bool evenIfBusy)
{
    // Before the page has loaded its script, a line would go to a document that cannot take it
    // and be lost: the lines wait for the load (a busy machine may take seconds to get there).
    if (waiting_.empty() || !webView_ || !loaded_ || (batchOnItsWay_ && !evenIfBusy))
        return;
    QString batch;
    for (const WaitingLine& line : waiting_)
        batch += scriptOf(line);
    waiting_.clear();
    batchOnItsWay_ = true;
    // The number ties an answer to its batch. If batch 3 times out and batch 4 is sent, a late
    // answer to 3 finds batchNumber_ at 4 and is ignored, so it cannot mark 4 as finished.
    const quint64 number = ++batchNumber_;
    QPointer<ChatWebViewManager> self(this);
    // Shared by the page's answer and the timeout, whichever comes first. The page may answer
    // after this object has gone, hence the weak pointer. Lines that gathered meanwhile are sent
    // from here.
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
    // A burst of lines scrolls once, kScrollDelayMs after its last line: one task waits for that,
    // and waits on while lines keep coming (a new task for every line costs more than the line).
    lastLineAt_ = Clock::now();
    if (!scroll_.isPending())
        scroll_ = Clock::after(kScrollDelayMs, this, [this] { scrollWhenQuiet(); });
}

void ChatWebViewManager::scrollWhenQuiet()
{
    // With lines at 0 and 300 ms, the task wakes at 500, finds only 200 ms of quiet, waits 300
    // more and scrolls at 800.
    const qint64 quietFor = Clock::now() - lastLineAt_;
    if (quietFor < kScrollDelayMs) {
        // (A clock set back waits no longer than one delay.)
        scroll_ = Clock::after(std::clamp<qint64>(kScrollDelayMs - quietFor, 1, kScrollDelayMs), this,
                               [this] { scrollWhenQuiet(); });
        return;
    }
    call(QStringLiteral("scrollToBottom();"));
}

ChatLineHtml& ChatWebViewManager::current()
{
    // The user may have logged in or out since the last line.
    lines_.setMyUserId(currentUserCredentials().userId);
    return lines_;
}

void ChatWebViewManager::appendHtmlItem(const QString& fragment)
{
    // The fragment is ready-made, so the builder is not used; it is still escaped in scriptOf like
    // the others.
    appendLine({[fragment](const ChatLineHtml&) { return fragment; }, WaitingLine::kAsBuilt, false});
    scheduleScroll();
}

void ChatWebViewManager::addSystemMessageAndAddition(const QString& text, const QString& addition)
{
    // The final true makes scriptOf call appendNotice instead of appendItem.
    appendLine({[text, addition](const ChatLineHtml& lines) { return lines.notice(text, addition); },
                WaitingLine::kAsBuilt, true});
    scheduleScroll();
}

void ChatWebViewManager::addChatMessage(const QVariantMap& frame)
{
    // The frame is captured by value, here and in the methods below, because the closure runs when
    // the batch goes, after the caller's reference may have ended.
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.chat(frame); });
}

void ChatWebViewManager::addGiftMessageIcon(const QVariantMap& frame, const QString& icon)
{
    appendItemFor([frame, icon](const ChatLineHtml& lines) { return lines.gift(frame, icon); });
}

void ChatWebViewManager::addSubtitleMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.subtitle(frame); });
}

void ChatWebViewManager::addSystemAlertMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.systemAlert(frame); });
}

void ChatWebViewManager::addSunShineMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.sunShine(frame); });
}

void ChatWebViewManager::addSunShineAwardMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.sunShineAward(frame); });
}

void ChatWebViewManager::addRedPaperResultMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.redPaperResult(frame); });
}

void ChatWebViewManager::addFreshRedPaperMessageIcon(const QVariantMap& frame, const QString& icon)
{
    appendItemFor([frame, icon](const ChatLineHtml& lines) { return lines.freshRedPaper(frame, icon); });
}

void ChatWebViewManager::addUserInMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.userIn(frame); });
}

void ChatWebViewManager::addAwardMessage(const QVariantMap& frame)
{
    appendItemFor([frame](const ChatLineHtml& lines) { return lines.award(frame); });
}

void ChatWebViewManager::addLuckyStarMessageIcon(const QVariantMap& frame, const QString& icon)
{
    appendItemFor([frame, icon](const ChatLineHtml& lines) { return lines.luckyStar(frame, icon); });
}

void ChatWebViewManager::addSilenceMessageBy(const ChatPerson& silenced, const ChatPerson& by)
{
    appendItemFor([silenced, by](const ChatLineHtml& lines) { return lines.silence(silenced, by); });
}

void ChatWebViewManager::addKickMessageByWithTime(const ChatPerson& kicked, const ChatPerson& by, int minutes)
{
    appendItemFor([kicked, by, minutes](const ChatLineHtml& lines) { return lines.kick(kicked, by, minutes); });
}

QString ChatWebViewManager::historyLine(const QVariantMap& frame) const
{
    // A frame with no tag reads as 0 and gives no line. The lines are built for whichever user
    // lines_ holds, so the caller sets that first, as insertMessage does.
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
    // A queued line may have left another user's id in lines_, so it is set again before building.
    current();
    const QString line = historyLine(frame);
    // Only a null line is skipped. Each insert goes above the one before, so a page of history has
    // to be inserted newest first. No scroll is scheduled, unlike for new lines.
    if (!line.isNull())
        call(QStringLiteral("insertItem(\"%1\", 0);").arg(ChatLineHtml::escapeCallArgument(line)));
}

void ChatWebViewManager::insertDateTag(const QString& text)
{
    call(QStringLiteral("insertTime(\"%1\", 0);").arg(ChatLineHtml::escapeCallArgument(text)));
}

void ChatWebViewManager::clear()
{
    // Emptied first, or call() would send these lines to the page only for it to clear them.
    // Before the load this drops queued calls as well.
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
        // After the marker come a flag, one separator character, the user id, a colon and the
        // nickname. For "1:42:Ann%20B" the search from index 2 finds the colon at 4, giving isMys
        // true, id 42 and "Ann B". Later colons stay in the nickname.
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
        // Reads a leading number with an optional minus and ignores what follows: "-1/x" gives -1
        // and "3?a" gives 3. With no digits the event is 0.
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
    // The paths below begin with a slash, so trailing ones are cut from the base; otherwise the
    // joined address would hold two and match nothing.
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return -1;
    // A path's position is its event number, so the order matters: "/loginFromRoom" gives 2. The
    // loop's bound of 6 must be kept equal to the number of entries.
    static const char* const kPaths[] = {"/payFromRoom",     "/registerFromRoom", "/loginFromRoom",
                                         "/buyPropFromRoom", "/extra/ticket",     "/share"};
    const QString address = url.toString();
    for (int event = 0; event < 6; ++event) {
        // The whole address must match, so one with a query added gives -1.
        if (address == base + QLatin1String(kPaths[event]))
            return event;
    }
    return -1;
}

bool ChatWebViewManager::webViewShouldStartLoadWithRequest(WebView*, const QUrl& url,
                                                           WebViewNavigationType navigationType, bool isMainFrame)
{
    // Fully encoded, so the nickname's percent escapes are decoded just once, in parseTap. Taps
    // are tested before the navigation type, and their load is refused even when no delegate is
    // set.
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
        // A fixed link becomes an event for the delegate and does not open outside. Other web
        // links go to the system's opener, and links with another scheme are dropped.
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

void ChatWebViewManager::webViewDidFinishLoad(WebView*)
{
    if (loaded_)
        return;
    // Set before sendWaiting, which sends nothing while it is false, and before onPageLoaded, so
    // calls the delegate makes there go straight to the page behind the queued lines. Later loads
    // return above and do not report again.
    loaded_ = true;
    sendWaiting(false);
    if (auto* d = delegate())
        d->onPageLoaded();
}
