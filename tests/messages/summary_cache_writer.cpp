// messages_cache_writer USER ROWS_A ROWS_B: writes the summary cache of USER (under $LUVO_HOME) with
// the rows of the property-list file ROWS_A, then ROWS_B, then ROWS_A again, and so on, and prints
// the number of each write once it returned. Runs until killed (the cache's crash test kills it
// mid-write).
#include "Luvo/CommonTools/PropertyList.h"
#include "Luvo/Setting/LuvoMessageSummaryCache.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

QVariantList rowsIn(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QVariant> value = valueOfPropertyList(file.readAll());
    return value ? value->toList() : QVariantList();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QCoreApplication application(argc, argv);
    const LuvoMessageSummaryCache cache(QByteArray(argv[1]).toInt());
    const QVariantList rows[] = {rowsIn(argv[2]), rowsIn(argv[3])};
    if (rows[0].isEmpty() || rows[1].isEmpty())
        return 1;
    for (long written = 1;; ++written) {
        if (!cache.write(rows[written % 2 ? 0 : 1]))
            return 1;
        std::printf("%ld\n", written);
        std::fflush(stdout);
    }
}
