#include "tests/support/chat_page_fixture.h"

#include "tests/support/web_page_kit.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>

QString ChatPageTest::eval(WebView* page, const QString& script)
{
    // Lines go to the page in batches: what the test asks follows the lines it added.
    if (auto* lines = dynamic_cast<ChatWebViewManager*>(page->delegate())) {
        EXPECT_TRUE(runUntil([&] { return lines->linesDelivered(); }, kPageMs));
    }
    return runScript(page, script, kPageMs);
}

void ChatPageTest::waitForPage(ChatWebViewManager* manager)
{
    ASSERT_TRUE(runUntil([&] { return manager->isLoaded(); }, kPageMs)) << "the chat page did not load";
    ASSERT_TRUE(runUntil([&] { return eval(manager->webView(), "typeof appendItem") == "function"; }, kPageMs));
}

QStringList ChatPageTest::linesOf(WebView* page)
{
    const QString json =
        eval(page, QStringLiteral("JSON.stringify(Array.from(document.getElementById('lines').children).map("
                                  "function (c) { return (c.className == 'chat_time' ? 'D:' : 'L:') + "
                                  "c.textContent; }))"));
    QStringList lines;
    for (const QJsonValue& value : QJsonDocument::fromJson(json.toUtf8()).array())
        lines << value.toString();
    return lines;
}

int ChatPageTest::lineCount(WebView* page)
{
    return eval(page, QStringLiteral("document.getElementById('lines').children.length")).toInt();
}

namespace {

// Whether some of the page is on top where it stands (the browser's own view inside it counts as
// the page): a grid of points over it, any one of which shows the page.
bool showsOnTop(WebView* page)
{
    constexpr int kSteps = 5;
    for (int i = 0; i < kSteps; ++i) {
        for (int j = 0; j < kSteps; ++j) {
            const QPoint at((2 * i + 1) * page->width() / (2 * kSteps), (2 * j + 1) * page->height() / (2 * kSteps));
            QWidget* top = QApplication::widgetAt(page->mapToGlobal(at));
            if (top && (top == page || page->isAncestorOf(top)))
                return true;
        }
    }
    return false;
}

} // namespace

void waitForPaintedPages(Window* window)
{
    // Chromium gives no animation frames to a page it does not show, nor, at times, to one that a
    // dialog covers whole; such a page adds nothing to the picture. A page in a screen pushed over
    // another tells no visible region of its own, though it is on top: it is asked for a frame,
    // and left out when none comes.
    constexpr int kCoveredPageMs = 3'000;
    QList<WebView*> drawing;
    for (WebView* page : window->findChildren<WebView*>()) {
        if (!page->isVisible() || runScript(page, QStringLiteral("document.visibilityState"), kPageMs) != u"visible")
            continue;
        if (!page->visibleRegion().isEmpty() || (showsOnTop(page) && drawnWithin(page, kCoveredPageMs, kPageMs)))
            drawing << page;
    }
    waitForPaintedPages(window, drawing);
}

void waitForPaintedPages(Window* window, const QList<WebView*>& drawing)
{
    QImage last;
    for (int round = 0; round < 10; ++round) {
        for (WebView* page : drawing)
            EXPECT_TRUE(drawnWithin(page, kPageMs, kPageMs));
        drainMainQueue();
        QImage picture = window->snapshot();
        if (picture == last)
            return;
        last = std::move(picture);
    }
}

void ChatPageTest::paintedScreenshot(const QString& area, const QString& name)
{
    settle();
    waitForPaintedPages(window);
    screenshot(area, name);
}
