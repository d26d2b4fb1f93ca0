// room_flood [--lines N] [--gifts N] [--groups N]
// (QT_QPA_PLATFORM=offscreen; as root QTWEBENGINE_DISABLE_SANDBOX=1)
//
// 1. Chat: N chat lines handed to the chat page in one burst, once through the page's manager
//    (batches, the newest lines it keeps waiting) and once as one page call per line. Figures: the
//    time until the page shows the last line, the longest main-queue stall meanwhile, the most
//    lines waiting in the application and the page's line count. The manager's way keeps only
//    the newest lines of a burst, so it does less work than the other: its figures show what the
//    bound saves, not the same work done faster.
// 2. Gifts: N gifts queued while the first still plays, through the room's wait list on a
//    one-at-a-time queue, beside the same queue taking every gift; the most operations waiting.
// 3. Marquee: N groups arriving while the first shows; the groups kept.
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomGifts/RoomWaitList.h"
#include "Luvo/roomMore/MarqueeView.h"
#include "bench/support/main_stall_meter.h"
#include "bench/support/spin.h"

#include "platform/dispatch.h"
#include "platform/operation_queue.h"
#include "platform/webview/web_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

QString pageLines(WebView& page)
{
    QString answer;
    bool done = false;
    page.evaluateJavaScript(QStringLiteral("document.getElementById('lines').children.length + ':' + "
                                           "document.getElementById('lines').lastElementChild.textContent"),
                            [&](const QString& value) {
                                answer = value;
                                done = true;
                            });
    spinUntil([&] { return done; }, 600'000);
    return answer;
}

struct ChatFigures {
    double seconds = 0;
    double longestStallMs = 0;
    int mostWaiting = 0;
    QString page;
};

ChatFigures chat(int n, bool batched)
{
    WebView page;
    page.resize(320, 300);
    ChatWebViewManager manager(&page);
    spinUntil([&] { return manager.isLoaded(); }, 60'000);
    spinUntil([] { return false; }, 500); // the page's script is ready
    ChatFigures figures;
    MainStallMeter stall;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= n; ++i) {
        const QString text = QStringLiteral("line %1").arg(i);
        if (batched) {
            manager.addSystemMessageAndAddition(text);
            figures.mostWaiting = std::max(figures.mostWaiting, manager.linesWaiting());
        } else {
            // One page call per line, as each line was handed over before batching.
            page.evaluateJavaScript(QStringLiteral("appendNotice(\"%1\");").arg(text));
            figures.mostWaiting = i;
        }
    }
    const QString last = QStringLiteral("line %1").arg(n);
    spinUntil([&] { return manager.linesDelivered(); }, 600'000);
    figures.page = pageLines(page);
    figures.seconds = t.nsecsElapsed() / 1e9;
    figures.longestStallMs = stall.longestMs();
    return figures;
}

// Gifts queued while the first plays (its operation waits for `release`).
int gifts(int n, bool waitList)
{
    OperationQueue queue(QStringLiteral("giftAnimQueue"), 1);
    RoomWaitList<std::shared_ptr<int>> waiting(kMaxWaitingAnimations);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    auto play = [&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    };
    int most = 0;
    for (int i = 0; i < n; ++i) {
        if (!waitList) {
            queue.addOperationWithBlock(play);
        } else if (waiting.push(std::make_shared<int>(i))) {
            queue.addOperationWithBlock([&] {
                if (waiting.take())
                    play();
            });
        }
        most = std::max(most, queue.operationCount());
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    queue.waitUntilAllOperationsAreFinished();
    return most;
}

int marquee(int n)
{
    QWidget strip;
    MarqueeView view;
    view.setBgView(&strip);
    const QVariantMap line{{"type", 1},
                           {"sUser", QVariantMap{{"nickname", "Ann"}}},
                           {"dUser", QVariantMap{{"nickname", "Bo"}}},
                           {"gift", QVariantMap{{"unit", "朵"}}},
                           {"count", 1}};
    int most = 0;
    for (int i = 0; i < n; ++i) {
        view.addMsg({line});
        most = std::max(most, view.groupCount());
    }
    return most;
}

} // namespace

int main(int argc, char** argv)
{
    int lines = 300'000;
    int giftCount = 300'000;
    int groups = 300'000;
    for (int i = 1; i < argc; ++i) {
        const auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (!std::strcmp(argv[i], "--lines"))
            lines = next();
        else if (!std::strcmp(argv[i], "--gifts"))
            giftCount = next();
        else if (!std::strcmp(argv[i], "--groups"))
            groups = next();
        else {
            std::printf("usage: room_flood [--lines N] [--gifts N] [--groups N]\n");
            return argv[i] == std::string_view("--help") ? 0 : 2;
        }
    }
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("LUVO_HOME"))
        qputenv("LUVO_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    std::printf("chat, %d lines in one burst (bound: %d waiting, %d on the page)\n", lines,
                ChatWebViewManager::kMaxLines, ChatWebViewManager::kMaxLines);
    std::printf("  not the same work: ours hands the page the newest %d lines and drops the rest unshown; the\n"
                "  other way hands it every line. The figures compare a bound with no bound, not one way of\n"
                "  doing the same work faster than the other.\n",
                ChatWebViewManager::kMaxLines);
    for (const bool batched : {true, false}) {
        const ChatFigures f = chat(lines, batched);
        std::printf("  %-26s %8.2f s to the last line, longest stall %8.1f ms, most waiting %7d, page %s\n",
                    batched ? "batches (ours)" : "one call per line", f.seconds, f.longestStallMs, f.mostWaiting,
                    qPrintable(f.page.left(f.page.indexOf(u':'))));
    }
    std::printf("gifts, %d queued while one plays (bound: %zu waiting + the one playing)\n", giftCount,
                kMaxWaitingAnimations);
    std::printf("  %-26s %8d operations at most\n", "wait list (ours)", gifts(giftCount, true));
    std::printf("  %-26s %8d operations at most\n", "every gift queued", gifts(giftCount, false));
    std::printf("marquee, %d groups while one shows (bound: %d waiting + the one showing)\n", groups,
                MarqueeView::kMaxWaitingGroups);
    std::printf("  %-26s %8d groups at most\n", "ours", marquee(groups));
    return 0;
}
