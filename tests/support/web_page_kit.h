// Scripts in a real browser page and the page's drawing, for suites that look into pages or put a
// finger on them.
//
//   ASSERT_EQ(runScript(page, "document.title"), "新手指南");
//   ASSERT_TRUE(drawnWithin(page, 30'000, 30'000));   // a finger's tap now reaches the page
//   Touch::tap(window, pointInPage);
#pragma once

#include <QString>

class WebView;

// Runs `script` in `page` and waits for its value, as text (empty, and a test failure, when none
// came within `timeoutMs` of real time).
QString runScript(WebView* page, const QString& script, int timeoutMs);

// Asks the page for two animation frames (one lays out, the next is drawn) and answers whether
// they came within `framesMs` of real time (the page answers each script within `scriptMs`).
// Chromium passes no input to a page that has not drawn yet: a finger's tap on a page that has
// only just loaded is lost.
bool drawnWithin(WebView* page, int framesMs, int scriptMs);
