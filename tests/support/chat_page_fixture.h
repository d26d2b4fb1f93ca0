// What the chat page suites share: a chat page in the window, scripts run in it, and what its
// lines show.
#pragma once

#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "tests/support/screen_test_kit.h"

#include <QStringList>

constexpr int kPageMs = 60'000; // Chromium starts its processes with the first page

// The room's chat pages, which the chat feature holds as plain pages and views, as the browser draws
// them (null for none).
inline WebView* webView(QWidget* view)
{
    return qobject_cast<WebView*>(view);
}
inline ChatWebViewManager* webPage(RoomChatPage* page)
{
    return dynamic_cast<ChatWebViewManager*>(page);
}

// Waits until Chromium has drawn what the window's visible pages hold: each page runs two animation
// frames (one lays out, the next is drawn) and the window's picture is the same in two grabs in a
// row. A page that keeps animating never holds still: it is left as it stands after a few rounds.
void waitForPaintedPages(Window* window);
// The same for the pages named, whatever the window tells of what covers them.
void waitForPaintedPages(Window* window, const QList<WebView*>& pages);

class ChatPageTest : public ScreenTest {
protected:
    // Runs `script` in `page`; its value as text.
    QString eval(WebView* page, const QString& script);
    // Waits until the manager's page has loaded.
    void waitForPage(ChatWebViewManager* manager);
    // Each line of the page as text: "D:" and the date for a heading, else "L:" and the line's text.
    QStringList linesOf(WebView* page);
    int lineCount(WebView* page);
    // Lets animations end and Chromium paint what the page holds (it paints on its own time), then
    // saves the window.
    void paintedScreenshot(const QString& area, const QString& name);
    // Waits until every script call made so far has run in `page`.
    void flush(WebView* page) { eval(page, QStringLiteral("0")); }
};
