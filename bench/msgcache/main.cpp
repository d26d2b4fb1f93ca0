// msgcache [--rows N]
//
// Times the summary cache's merge on the centre's largest reply, in one run:
//  - ours: LuvoMessageSummaryCache::merge of a reply of N rows (9999: the rows the centre asks
//    for) into a cache file of N rows: read, parse, merge, sort, write whole and atomically;
//  - floor: libplist alone parsing the same cache file and writing it back the same way.
// Each figure is the CPU time of the thread that ran it, the best of five runs; the cache file is
// put back before every run so each run does the same work.
#include "Luvo/CommonTools/PropertyList.h"
#include "Luvo/Setting/LuvoMessageSummaryCache.h"
#include "bench/support/thread_timing.h"
#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    int rows = LuvoMessageSummaryCache::kMaxRows;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(10, std::atoi(argv[i + 1]));
    }
    QTemporaryDir home;
    qputenv("LUVO_HOME", home.path().toLocal8Bit());
    QCoreApplication application(argc, argv);

    const LuvoMessageSummaryCache cache(200001);
    // Half the reply's rooms are in the cache already, half are new; the other half of the cache goes.
    const QVariantList cached = rowsOf(rows, 1.7e12, 100000, "cached");
    const QVariantList reply = rowsOf(rows, 1.8e12, 100000 + rows / 2, "reply");
    const QByteArray cacheBytes = *propertyListOfValue(cached);
    const QString path = cache.path();

    double ours = 1e9;
    qsizetype merged = 0;
    for (int run = 0; run < 5; ++run) {
        writeFileAtomically(path, cacheBytes, true);
        const double start = threadSeconds();
        cache.merge(reply);
        ours = std::min(ours, threadSeconds() - start);
        merged = cache.read()->size();
    }

    double floor = 1e9;
    for (int run = 0; run < 5; ++run) {
        writeFileAtomically(path, cacheBytes, true);
        const double start = threadSeconds();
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
        floor = std::min(floor, threadSeconds() - start);
    }

    std::printf("msgcache: a reply of %d rows merged into a cache of %d rows (%lld rows written, %lld bytes)\n", rows,
                rows, static_cast<long long>(merged), static_cast<long long>(cacheBytes.size()));
    std::printf("  ours  (read, parse, merge, sort, write)   %8.4f s\n", ours);
    std::printf("  floor (libplist parse and write)          %8.4f s\n", floor);
    std::printf("  ratio ours / floor                        %8.2f  (target 2.00)\n", ours / floor);
    return 0;
}
