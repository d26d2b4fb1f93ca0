// msgcache [--rows N] [--runs N] [--open-runs N] [--opening-only]
//
// 1. Times the summary cache's merge on the centre's largest reply, in one run (left out with
//    --opening-only):
//  - ours: LuvoMessageSummaryCache::merge of a reply of N rows (9999: the rows the centre asks
//    for) into a cache file of N rows: read, parse, merge, sort, write whole and atomically;
//  - floor: libplist alone parsing the same cache file and writing it back the same way.
// Ours and the floor run in turns (nine each unless told), each timed by the CPU time of its thread
// and by the wall clock, best and median; the cache file is put back before every run so each run
// does the same work. The target, ours at most twice the floor, is judged on at least five runs
// each: one run's ratio wanders (1.9 to 2.5 for the same build), so fewer runs print the ratio
// without the target.
// 2. Opening the centre with a cache near its 32 MB cap (N rows of long texts) and taking a reply
//    of N rows, as the main thread sees it, in turns (three each unless told):
//  - on the main thread: the file read (placeholders when none), then read, merged and written
//    there, as the centre did before its file work had a queue of its own;
//  - the centre's data source: the same work on the summary's file queue, the rows handed back.
// Figures: the longest time the main thread could not run anything else (a task re-posting itself
// on the main queue), and the time until the merged rows were there to show.
// On one core (the goal: the queued opening under 16 ms there): `nice -n -15 taskset -c 5 msgcache
// --opening-only --open-runs 3` (the figures below were taken with `--runs 1`: one merge run
// before the openings), so that the machine's other builds (load average 42) yield most of that
// core; the build of 5fc611b9 and the one that reads and writes the file in 256 KB pieces,
// three runs each by turns. Queued, longest main-thread stall: before 310, 213, 236 ms (one write
// call of the whole 32 MB file held the core in the kernel for up to 190 ms; the kernel here does
// not preempt inside a call), after 22, 115, 88 ms; rows there after 4.1-4.7 s before, 2.7-2.8 s
// after; on the main thread 2.0-2.4 s both. Not met: what stays is the queue's worker running for
// some tens of ms at a time while the main thread waits (the two weigh the same to the scheduler),
// and the other builds' tasks on that core.
// Again on a quiet core (`taskset -c 7 msgcache --opening-only --open-runs 3`, nothing else placed
// on cores 5-7, the machine's other builds on cores 0-4 at load average 12.7-14.3), three runs of the
// same build: queued, longest main-thread stall 10, 12, 13 ms (medians of three openings each):
// under 16 ms; rows there after 1.40-1.74 s; on the main thread 1.31-1.59 s. The 22-115 ms above
// were that core shared with the builds' compilers, not the opening's own work.
#include "Luvo/CommonTools/PropertyList.h"
#include "Luvo/Setting/LuvoMessageSummaryCache.h"
#include "Luvo/Setting/LuvoUserMessageListDataSource.h"
#include "bench/support/main_stall_meter.h"
#include "bench/support/spin.h"
#include "bench/support/thread_timing.h"
#include "platform/atomic_file.h"
#include "platform/dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QVariantMap stageRow(int room, double time, const char* text)
{
    return {{"msgType", 1},
            {"context", room},
            {"msgtime", time},
            {"message", QStringLiteral("%1：%2 [x_01good]").arg(room).arg(QLatin1String(text))},
            {"count", room % 7},
            {"roomgender", room % 2},
            {"roomname", QStringLiteral("房间%1").arg(room)},
            {"roomportrait_path_128", QStringLiteral("portrait/%1_128.jpg").arg(room)},
            {"to", 200001},
            {"from", room},
            {"id", QString()}};
}

// `rows` rows: the five typed lists and stage rows of as many rooms, newest first.
QVariantList rowsOf(int rows, double newest, int firstRoom, const char* text)
{
    QVariantList list;
    for (int type = 2; type <= 6; ++type)
        list.append(QVariantMap{{"msgType", type},
                                {"msgtime", newest - type},
                                {"message", QLatin1String(text)},
                                {"count", type},
                                {"context", 0},
                                {"id", QString::number(type)}});
    for (int i = 0; list.size() < rows; ++i)
        list.append(stageRow(firstRoom + i, newest - 10 - i, text));
    return list;
}

// The floor: libplist alone reading the cache file and writing it back. Not inlined, so that an
// instruction profile shows it beside LuvoMessageSummaryCache::merge.
[[gnu::noinline]] void libplistParseAndWrite(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    writeFileAtomically(path, QByteArray(xml, qsizetype(length)), true);
    plist_to_xml_free(xml);
    plist_free(root);
}

struct Timing {
    double cpu = 0;
    double wall = 0;
};

template <typename Work>
Timing timed(Work work)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    work();
    return {threadSeconds() - cpuStart,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count()};
}

double best(const std::vector<Timing>& runs, double Timing::*field)
{
    double fastest = 1e9;
    for (const Timing& t : runs)
        fastest = std::min(fastest, t.*field);
    return fastest;
}

double median(const std::vector<Timing>& runs, double Timing::*field)
{
    std::vector<double> values;
    for (const Timing& t : runs)
        values.push_back(t.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Opening {
    double longestStallMs = 0;
    double shownMs = 0;
};

// Read, merged and written on the main thread, as the centre did before its file work had a queue.
Opening openOnMain(const LuvoMessageSummaryCache& openCache, const QVariantList& bigReply)
{
    Opening o;
    MainStallMeter stall;
    QElapsedTimer t;
    t.start();
    Dispatch::main([&] {
        const QVariantList shown = openCache.load();
        openCache.merge(bigReply);
        const QVariantList merged = openCache.read().value_or(QVariantList());
        o.shownMs = t.nsecsElapsed() / 1e6;
        Q_UNUSED(shown);
        Q_UNUSED(merged);
    });
    spinUntil([&] { return o.shownMs > 0; }, 600'000);
    spinUntil([] { return false; }, 50); // the meter's next run
    o.longestStallMs = stall.longestMs();
    return o;
}

// The centre's data source: the same work on the summary's file queue, the rows handed back.
Opening openQueued(const QVariantList& bigReply)
{
    Opening o;
    LuvoUserMessageListDataSource source(LuvoScreenContext::installed);
    bool replied = false;
    source.onListReply = [&](bool) { replied = true; };
    MainStallMeter stall;
    QElapsedTimer t;
    t.start();
    source.getMessageListArray();
    source.mergeReply(bigReply, QString());
    spinUntil([&] { return replied; }, 600'000);
    o.shownMs = t.nsecsElapsed() / 1e6;
    spinUntil([] { return false; }, 50);
    o.longestStallMs = stall.longestMs();
    return o;
}

// The merge's target, ours over the floor, and the runs it is judged on.
constexpr double kTargetRatio = 2.0;
constexpr int kRunsForTarget = 5;

// 1. The merge of the centre's largest reply, ours and the floor in turns.
void timeMerge(int rows, int runs)
{
    const LuvoMessageSummaryCache cache(200001);
    // Half the reply's rooms are in the cache already, half are new; the other half of the cache goes.
    const QVariantList cached = rowsOf(rows, 1.7e12, 100000, "cached");
    const QVariantList reply = rowsOf(rows, 1.8e12, 100000 + rows / 2, "reply");
    const QByteArray cacheBytes = *propertyListOfValue(cached);
    const QString path = cache.path();

    // Ours and the floor take turns, so a change in the machine's load falls on both alike.
    std::vector<Timing> ours, floor;
    qsizetype merged = 0;
    for (int run = 0; run < runs; ++run) {
        writeFileAtomically(path, cacheBytes, true);
        ours.push_back(timed([&] { cache.merge(reply); }));
        merged = cache.read()->size();
        writeFileAtomically(path, cacheBytes, true);
        floor.push_back(timed([&] { libplistParseAndWrite(path); }));
    }

    std::printf("msgcache: a reply of %d rows merged into a cache of %d rows (%lld rows written, %lld bytes), "
                "%d interleaved runs\n",
                rows, rows, static_cast<long long>(merged), static_cast<long long>(cacheBytes.size()), runs);
    std::printf(
        "  ours:  read the file, parse (libplist), convert to values, merge, sort, write XML, write atomically\n");
    std::printf("  floor: read the file, parse (libplist), write XML (libplist), write atomically\n");
    std::printf("                          thread CPU best  median    wall best  median\n");
    const auto line = [](const char* name, std::vector<Timing> t) {
        std::printf("  %-22s %10.4f s %7.4f s %9.4f s %7.4f s\n", name, best(t, &Timing::cpu), median(t, &Timing::cpu),
                    best(t, &Timing::wall), median(t, &Timing::wall));
    };
    line("ours", ours);
    line("floor", floor);
    std::printf("  ratio ours / floor     %10.2f   %7.2f   %9.2f   %7.2f    ",
                best(ours, &Timing::cpu) / best(floor, &Timing::cpu),
                median(ours, &Timing::cpu) / median(floor, &Timing::cpu),
                best(ours, &Timing::wall) / best(floor, &Timing::wall),
                median(ours, &Timing::wall) / median(floor, &Timing::wall));
    if (runs >= kRunsForTarget)
        std::printf("(target %.2f)\n", kTargetRatio);
    else
        std::printf("(%d run%s: too few to judge; the target %.2f wants --runs %d or more)\n", runs,
                    runs == 1 ? "" : "s", kTargetRatio, kRunsForTarget);
}

// 2. Opening with a cache near the cap.
void timeOpening(int rows, int openRuns)
{
    // The data source speaks for the user signed in, none
    // here (0); the main-thread path uses the same file.
    const LuvoMessageSummaryCache openCache(0);
    const std::string longText(2600, 'x');
    const QVariantList bigCached = rowsOf(rows, 1.7e12, 100000, longText.c_str());
    const QVariantList bigReply = rowsOf(rows, 1.8e12, 100000 + rows / 2, longText.c_str());
    const QByteArray bigBytes = *propertyListOfValue(bigCached);
    std::vector<Opening> onMain, queued;
    for (int run = 0; run < openRuns; ++run) {
        writeFileAtomically(openCache.path(), bigBytes, true);
        onMain.push_back(openOnMain(openCache, bigReply));
        writeFileAtomically(openCache.path(), bigBytes, true);
        queued.push_back(openQueued(bigReply));
    }
    const auto medianOf = [](std::vector<Opening> v, double Opening::*field) {
        std::sort(v.begin(), v.end(), [field](const Opening& a, const Opening& b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    std::printf("\nopening the centre with a cache of %d rows (%lld bytes; cap %lld) and a reply of %d rows, "
                "%d runs each, medians:\n",
                rows, static_cast<long long>(bigBytes.size()),
                static_cast<long long>(LuvoMessageSummaryCache::kMaxFileBytes), rows, openRuns);
    std::printf("                                        longest main-thread stall   merged rows there\n");
    std::printf("  read, merged, written on the main thread %12.0f ms %17.0f ms\n",
                medianOf(onMain, &Opening::longestStallMs), medianOf(onMain, &Opening::shownMs));
    std::printf("  on the summary's file queue (ours)       %12.0f ms %17.0f ms\n",
                medianOf(queued, &Opening::longestStallMs), medianOf(queued, &Opening::shownMs));
}

} // namespace

int main(int argc, char** argv)
{
    int rows = LuvoMessageSummaryCache::kMaxRows;
    int runs = 9;
    int openRuns = 3;
    bool openingOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--opening-only") == 0)
            openingOnly = true;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--open-runs") == 0)
            openRuns = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(10, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir home;
    qputenv("LUVO_HOME", home.path().toLocal8Bit());
    QCoreApplication application(argc, argv);

    if (!openingOnly)
        timeMerge(rows, runs);
    timeOpening(rows, openRuns);
    return 0;
}
