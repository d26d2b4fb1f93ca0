// Renders a room chat page: builds each line's fragment (ChatLineHtml), hands it to the page in the
// application package ("index.html") through its script calls, follows new lines down, and turns
// the page's taps into calls on its delegate: the chat feature's page (RoomChatPage). The room makes
// two (public and private) for the chat feature, the chat history screen one. Main thread only.
//
// New lines go to the page in batches: one script at a time is on its way, and the lines that
// arrive meanwhile follow together in the next. Of those waiting only the newest kMaxLines are
// kept, as the page itself keeps no more, so a flood neither queues scripts nor grows the page.
// A waiting line keeps what it was made from and is built when its batch goes (or when asked):
// in a flood most lines are dropped before then and never cost their markup.
#pragma once

#include "Luvo/RoomFeature/ChatLineHtml.h"
#include "Luvo/RoomFeature/RoomChatPage.h"

#include "platform/clock.h"
#include "platform/uikit/protocol.h"
#include "platform/webview/web_view.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

// A tap the page reported by loading an address.
struct ChatTap {
    enum class Kind { None, User, Notice };
    Kind kind = Kind::None;
    int userId = 0;
    QString nickname;
    bool isMys = false;
    int event = 0;
};

class ChatWebViewManager : public QObject, public WebViewDelegate, public RoomChatPage {
    Q_OBJECT
public:
    // Keeps `webView` (not owned), becomes its delegate and starts loading the page.
    explicit ChatWebViewManager(WebView* webView, QObject* parent = nullptr);
    // Loads the page once in a hidden view kept until the application quits, so the browser and
    // the renderer process the room's chat pages share are up before a room opens (the room then
    // waits only for its own pages, not for the browser to start). Main thread; once is enough.
    static void keepPageWarm();
    ~ChatWebViewManager() override;

    void setDelegate(RoomChatPageDelegate* delegate) override { delegate_ = delegate; }
    RoomChatPageDelegate* delegate() const { return delegate_.get(); }
    WebView* webView() const { return webView_; }
    bool isLoaded() const { return loaded_; }
    // The lines the page keeps (its own MAX_LINES says the same).
    static constexpr int kMaxLines = 200;
    // True while no line waits for the page or is on its way to it.
    bool linesDelivered() const { return waiting_.empty() && !batchOnItsWay_; }
    int linesWaiting() const { return int(waiting_.size()); }
    // The script calls of the lines waiting, oldest first (a page without a view keeps them all).
    QStringList waitingLines();
    ChatLineHtml& lines() { return lines_; }

    void appendHtmlItem(const QString& fragment);
    void addSystemMessageAndAddition(const QString& text, const QString& addition = QString()) override;
    void addChatMessage(const QVariantMap& frame) override;
    void addGiftMessageIcon(const QVariantMap& frame, const QString& icon) override;
    void addSubtitleMessage(const QVariantMap& frame) override;
    void addSystemAlertMessage(const QVariantMap& frame) override;
    void addSunShineMessage(const QVariantMap& frame) override;
    void addSunShineAwardMessage(const QVariantMap& frame) override;
    void addRedPaperResultMessage(const QVariantMap& frame) override;
    void addFreshRedPaperMessageIcon(const QVariantMap& frame, const QString& icon) override;
    void addUserInMessage(const QVariantMap& frame) override;
    void addAwardMessage(const QVariantMap& frame) override;
    void addLuckyStarMessageIcon(const QVariantMap& frame, const QString& icon) override;
    void addSilenceMessageBy(const ChatPerson& silenced, const ChatPerson& by) override;
    void addKickMessageByWithTime(const ChatPerson& kicked, const ChatPerson& by, int minutes) override;
    // A history frame, built by its tag and inserted at the top; other tags give no line.
    void insertMessage(const QVariantMap& frame);
    void insertDateTag(const QString& text);
    void clear() override;
    void removeTopItem();
    // Before the owner goes: no more scrolling, no more events.
    void unInit() override;

    // The line a history frame gives (null: none); the gift's icon from the stored gift list.
    QString historyLine(const QVariantMap& frame) const;
    // What a page address reports: a person tap, a notice tap, or nothing.
    static ChatTap parseTap(const QString& address);
    // The six fixed links of the web site, by event number; -1 for any other address.
    static int fixedLinkEvent(const QUrl& url);

    // WebViewDelegate
    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;
    void webViewDidFinishLoad(WebView* webView) override;

private:
    // The builders, speaking for the user logged in now.
    ChatLineHtml& current();
    void call(const QString& script);
    void scheduleScroll();
    void scrollWhenQuiet();
    // A line waiting for the next batch: its fragment, built for the user who was logged in when
    // it came (kAsBuilt: for whoever is logged in when it is built), and how the page takes it.
    struct WaitingLine {
        static constexpr qint64 kAsBuilt = -1;
        std::function<QString(const ChatLineHtml&)> fragment;
        qint64 userId = kAsBuilt;
        bool notice = false;
        QString script; // a call made before the page loaded, sent as it stands in its turn
    };
    // Queues one line for the next batch.
    void appendLine(WaitingLine line);
    // A line with the current user's builders.
    void appendItemFor(std::function<QString(const ChatLineHtml&)> fragment);
    QString scriptOf(const WaitingLine& line);
    // Sends what waits as one script (unless one is on its way and `evenIfBusy` is false).
    void sendWaiting(bool evenIfBusy);

    QPointer<WebView> webView_;
    WeakDelegate<RoomChatPageDelegate> delegate_;
    ChatLineHtml lines_;
    TaskHandle scroll_;
    qint64 lastLineAt_ = 0; // when the last line came (the clock's ms), which the scroll waits after
    bool loaded_ = false;
    std::deque<WaitingLine> waiting_;
    bool batchOnItsWay_ = false;
    quint64 batchNumber_ = 0;
    TaskHandle batchTimeOut_;
};
