// chattable [--records N] [--live-rows N] [--rate N] [--seconds S] [--before-seconds S]
//
// 1. Row heights: the chat table for N records (2,000) of chat text with classic emoticons, in
//    one run:
//  - ours: JyChatView::reloadData's sort and sections, then every row's height (the text measured
//    through the rich-text label, emoticons as 20-point pictures);
//  - reference: bare QTextLayout laying the same texts out at 204 points, emoticon codes left as
//    plain text, the floor a text measure cannot go below.
//    Each figure is the CPU time of the thread that ran it, the best of five runs.
// 2. Live messages: a shown table of --live-rows rows (5,000) at its newest row takes --rate
//    messages a minute (10,000) on the real clock, each stamped when it is due; every millisecond
//    a timer looks at the table. Reported: the longest gap between two of its turns (the main
//    thread busy), the gaps over 50 ms, and the time from a message being due to its row being
//    drawn (a cell showing it, or a newer one, painted; worst and 99th percentile), in one run for
//    both paths:
//  - before: the path the chat screen took on each arrival until now: reloadData, every text
//    measured again, the list sent to its newest row (--before-seconds, 10 s: it falls behind);
//  - after: the arrival added and JyChatView::showNewRecordsSoon (--seconds, 60 s): the arrivals
//    of a frame appended together, each text measured once, the list following.
//    A path that drew none of its messages says "nothing drawn" where its latencies would stand;
//    when the after path drew none the bench fails (exit status 1), having measured nothing.
#include "Luvo/GroupChat/JyChatView.h"
#include "bench/support/thread_timing.h"

#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Chat lines of 2 to 60 characters, Chinese and Latin, a third with one to three emoticons.
QStringList chatTexts(int count)
{
    std::mt19937 random(11);
    const QString words[] = {"你好", "主播", "今天", "唱得真好", "哈哈", "ok", "nice", "明天见", "加油", "666"};
    const QString codes[] = {"[x_01good]", "[x_02up]", "[x_14laughing]", "[x_27sorry]"};
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int length = 2 + int(random() % 59);
        while (text.size() < length)
            text += words[random() % 10];
        if (i % 3 == 0)
            for (int k = 0; k <= int(random() % 3); ++k)
                text.insert(int(random() % text.size()), codes[random() % 4]);
        texts << text;
    }
    return texts;
}

struct LiveFigures {
    int due = 0;
    int shown = 0;
    qint64 longestGapMs = 0;
    int gapsOver50 = 0;
    qint64 worstLatencyMs = 0;
    qint64 p99LatencyMs = 0;
};

// The newest record whose row has been drawn: a cell of the table painted, counted by the record
// it shows (each section's first row is its time row). A row merely in the table's data, or laid
// out and not yet painted, does not count.
class DrawnRows : public QObject {
public:
    explicit DrawnRows(JyChatView& table) : table_(table) { qApp->installEventFilter(this); }
    ~DrawnRows() override { qApp->removeEventFilter(this); }
    // How many records' rows have been drawn, counting every older one once a newer one was.
    int drawn() const { return newest_ + 1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* cell = qobject_cast<TableViewCell*>(watched);
        const std::optional<IndexPath> at = cell ? table_.indexPathForCell(cell) : std::nullopt;
        if (!at || at->row < 1)
            return false;
        int index = at->row - 1;
        for (int s = 0; s < at->section; ++s)
            index += std::max(0, table_.numberOfRowsInSection(s) - 1);
        newest_ = std::max(newest_, index);
        return false;
    }

private:
    JyChatView& table_;
    int newest_ = -1;
};

LiveFigures runLive(const QStringList& texts, int liveRows, int perMinute, int seconds, bool before)
{
    JyChatView table(QRectF(0, 0, 320, 568));
    const double start = 1'700'000'000;
    for (int i = 0; i < liveRows; ++i)
        table.addSomeoneTextAndTimeAndUserID(texts[i % texts.size()], start + 0.01 * i, 5 + i % 7);
    table.reloadData();
    table.showLatestCell(false);
    table.show();
    QCoreApplication::processEvents();
    DrawnRows drawn(table);

    LiveFigures figures;
    std::vector<qint64> dueAt;     // ms on `clock`, per live message
    std::vector<qint64> latencies; // ms
    const int total = perMinute * seconds / 60;
    dueAt.reserve(size_t(total));
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = 0;
    QEventLoop loop;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(std::max(1, 60'000 / perMinute / 2));
    const qint64 endMs = qint64(seconds) * 1000 + 2000;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const int dueNow = std::min(total, int(now * perMinute / 60'000));
        // A path that falls behind stops taking messages at the end (what was due and not taken
        // counts as not shown).
        while (int(dueAt.size()) < dueNow && clock.elapsed() < endMs) {
            const qint64 due = qint64(dueAt.size()) * 60'000 / perMinute;
            dueAt.push_back(due);
            table.addSomeoneTextAndTimeAndUserID(texts[dueAt.size() % texts.size()],
                                                 start + 0.01 * liveRows + 0.01 * double(dueAt.size()), 5);
            if (before) {
                const bool atBottom = table.isShowingLatest();
                for (const JyChatRecordPtr& record : table.allRecords())
                    if (record->kind() == JyBaseChatRecord::Kind::Text)
                        record->setContentSize(QSizeF());
                table.reloadData();
                if (atBottom)
                    table.showLatestCell(true);
            } else {
                table.showNewRecordsSoon();
            }
        }
    });
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - lastTurn;
        lastTurn = now;
        figures.longestGapMs = std::max(figures.longestGapMs, gap);
        figures.gapsOver50 += gap > 50 ? 1 : 0;
        const int shown = drawn.drawn() - liveRows;
        while (figures.shown < shown && figures.shown < int(dueAt.size()))
            latencies.push_back(now - dueAt[size_t(figures.shown++)]);
        if (now >= endMs || (int(dueAt.size()) == total && figures.shown == total))
            loop.quit();
    });
    feeder.start();
    watch.start();
    loop.exec();
    figures.due = std::min(total, int(std::min(clock.elapsed(), qint64(seconds) * 1000) * perMinute / 60'000));
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        figures.worstLatencyMs = latencies.back();
        figures.p99LatencyMs = latencies[latencies.size() * 99 / 100];
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 2000;
    int liveRows = 5000;
    int perMinute = 10'000;
    int seconds = 60;
    int beforeSeconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--records") == 0)
            count = value;
        else if (std::strcmp(argv[i], "--live-rows") == 0)
            liveRows = value;
        else if (std::strcmp(argv[i], "--rate") == 0)
            perMinute = value;
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = value;
        else if (std::strcmp(argv[i], "--before-seconds") == 0)
            beforeSeconds = value;
    }
    const QStringList texts = chatTexts(count);

    JyChatView table(QRectF(0, 0, 320, 568));
    for (int i = 0; i < texts.size(); ++i)
        table.addSomeoneTextAndTimeAndUserID(texts[i], 1'700'000'000 + 30.0 * i, 5 + i % 7);
    double ourTotal = 0;
    const double ours = bestOfFive([&] {
        // Each run measures every text again (a record keeps its measured size).
        for (const JyChatRecordPtr& record : table.allRecords())
            record->setContentSize(QSizeF());
        table.reloadData();
        ourTotal = 0;
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r)
                ourTotal += table.tableViewHeightForRowAtIndexPath(&table, {s, r});
    });

    const QFont font = systemFontOfSize(14);
    double referenceTotal = 0;
    const double reference = bestOfFive([&] {
        referenceTotal = 0;
        for (const QString& text : texts) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(204);
                height += line.height();
            }
            layout.endLayout();
            referenceTotal += std::max<qreal>(std::ceil(height) + 45, 61);
        }
    });

    std::printf("chattable: %d records, row heights (best of 5, thread CPU)\n", count);
    std::printf("  ours (sort, sections, rich-text measure)   %8.2f ms  (total %.0f pt)\n", ours * 1000, ourTotal);
    std::printf("  QTextLayout (plain text, 204 pt)           %8.2f ms  (total %.0f pt)\n", reference * 1000,
                referenceTotal);
    std::printf("  ratio ours / reference                     %8.2f\n", ours / reference);

    std::printf("\nlive: %d messages a minute into a shown table of %d rows at its newest row (real clock)\n",
                perMinute, liveRows);
    std::printf("| path | seconds | due | drawn | longest main-thread gap | gaps > 50 ms | due to drawn, worst | "
                "99th pct |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
    bool oursDrew = true;
    for (const bool before : {true, false}) {
        const int s = before ? beforeSeconds : seconds;
        const LiveFigures f = runLive(chatTexts(997), liveRows, perMinute, s, before);
        // No row drawn leaves nothing to time from due to drawn: said so, not shown as 0 ms.
        const std::string worst = f.shown > 0 ? std::to_string(f.worstLatencyMs) + " ms" : "nothing drawn";
        const std::string p99 = f.shown > 0 ? std::to_string(f.p99LatencyMs) + " ms" : "nothing drawn";
        std::printf("| %s | %d | %d | %d | %lld ms | %d | %s | %s |\n",
                    before ? "before: reload and measure every row per arrival" : "after: appended per frame", s, f.due,
                    f.shown, f.longestGapMs, f.gapsOver50, worst.c_str(), p99.c_str());
        if (!before && f.shown == 0)
            oursDrew = false;
    }
    if (!oursDrew) {
        std::fprintf(stderr, "chattable: the table drew none of the live messages: nothing measured\n");
        return 1;
    }
    return 0;
}
