// The chat history's page view: a web view that loads older lines when the user pulls it down at
// its top. While the page stands at its top, a finger on it that moves down (the pull past the top)
// shows the loading strip, a grey spinner in a 20-point band that moves the page down by as much;
// when the finger lifts with the strip showing, the delegate is told to load the next older page.
// The screen hides the strip once that page has come. The page never sees a held button's move (a
// mouse's drag is a finger's, not a text selection). Main thread only.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/webview/web_view.h"

#include <QPointer>

class ChatHistoryWebViewDelegate : public Protocol {
public:
    virtual void didTriggerLoadingMore() {}
};

class ChatHistoryWebView : public WebView {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 20;

    explicit ChatHistoryWebView(QWidget* parent = nullptr);

    // YES while older pages may exist: only then does a pull show the strip.
    bool loadingMore() const { return loadingMore_; }
    void setLoadingMore(bool loadingMore) { loadingMore_ = loadingMore; }
    // Held weakly.
    void setLoadingMoreDelegate(ChatHistoryWebViewDelegate* delegate) { loadingMoreDelegate_ = delegate; }

    QWidget* loadingMoreView() const { return loadingMoreView_; }
    // Removes the strip; the page goes back to the top of the view.
    void hideLoadingMoreView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isAtTop() const;
    void showLoadingMoreView();
    // The page below the strip while it shows.
    void placePage();

    QPointer<QWidget> loadingMoreView_;
    WeakDelegate<ChatHistoryWebViewDelegate> loadingMoreDelegate_;
    bool loadingMore_ = false;
    bool fingerDown_ = false;
    int pressY_ = 0;
};
