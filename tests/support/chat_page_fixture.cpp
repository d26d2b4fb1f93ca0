#include "tests/support/chat_page_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

QString ChatPageTest::eval(WebView* page, const QString& script)
{
    // Lines go to the page in batches: what the test asks follows the lines it added.
    if (auto* lines = dynamic_cast<ChatWebViewManager*>(page->delegate())) {
        EXPECT_TRUE(runUntil([&] { return lines->linesDelivered(); }, kPageMs));
    }
    std::optional<QString> result;
    page->evaluateJavaScript(script, [&](const QString& value) { result = value; });
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }, kPageMs)) << script.toStdString();
    return result.value_or(QString());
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

QString run(WebView* page, const QString& script)
{
    std::optional<QString> result;
    page->evaluateJavaScript(script, [&](const QString& value) { result = value; });
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }, kPageMs)) << script.toStdString();
    return result.value_or(QString());
}

} // namespace

void waitForPaintedPages(Window* window)
{
    QList<WebView*> drawing;
    for (WebView* page : window->findChildren<WebView*>()) {
        // Chromium gives no animation frames to a page it does not show, nor, at times, to one that
        // a dialog covers whole; such a page adds nothing to the picture.
        if (page->isVisible() && !page->visibleRegion().isEmpty() &&
            run(page, QStringLiteral("document.visibilityState")) == u"visible")
            drawing << page;
    }
    waitForPaintedPages(window, drawing);
}

void waitForPaintedPages(Window* window, const QList<WebView*>& drawing)
{
    QImage last;
    for (int round = 0; round < 10; ++round) {
        for (WebView* page : drawing) {
            run(page, QStringLiteral("window.luvoDrawn = false; requestAnimationFrame(function () {"
                                     " requestAnimationFrame(function () { window.luvoDrawn = true; }); }); 0"));
            EXPECT_TRUE(
                runUntil([&] { return run(page, QStringLiteral("window.luvoDrawn ? 1 : 0")) == u"1"; }, kPageMs));
        }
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
