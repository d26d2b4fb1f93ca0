#include "tests/support/web_page_kit.h"

#include "platform/webview/web_view.h"
#include "tests/support/luvo_test.h"

#include <memory>
#include <optional>

QString runScript(WebView* page, const QString& script, int timeoutMs)
{
    // Shared with the answer: one that comes after the wait has given up must find it alive.
    auto result = std::make_shared<std::optional<QString>>();
    page->evaluateJavaScript(script, [result](const QString& value) { *result = value; });
    EXPECT_TRUE(runUntil([&] { return result->has_value(); }, timeoutMs)) << script.toStdString();
    return result->value_or(QString());
}

bool drawnWithin(WebView* page, int framesMs, int scriptMs)
{
    runScript(page,
              QStringLiteral("window.luvoDrawn = false; requestAnimationFrame(function () {"
                             " requestAnimationFrame(function () { window.luvoDrawn = true; }); }); 0"),
              scriptMs);
    return runUntil([&] { return runScript(page, QStringLiteral("window.luvoDrawn ? 1 : 0"), scriptMs) == u"1"; },
                    framesMs);
}
