// A writer of the devserver's state database for the kept-state test: writes generation after
// generation of 40 records ("whole <n>" after each), and inside generation `stop`, after half of
// its rows, says "mid-write" and waits to be killed.
//
//   devserver_state_writer <database> <stop>
#include "devserver/state/state_store.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: devserver_state_writer DATABASE STOP\n");
        return 2;
    }
    luvo::devserver::StateStore store;
    QString error;
    if (!store.open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int stop = std::atoi(argv[2]);
    for (int generation = 1;; ++generation) {
        std::vector<luvo::devserver::StateStore::Change> changes;
        for (int row = 0; row < 40; ++row)
            changes.push_back(
                {QStringLiteral("rows"), QStringLiteral("row-%1").arg(row), QJsonObject{{"generation", generation}}});
        const bool ok = store.write(changes, [generation, stop](int rows) {
            if (generation == stop && rows == 20) {
                std::printf("mid-write\n");
                std::fflush(stdout);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(store.errorString()));
            return 1;
        }
        std::printf("whole %d\n", generation);
        std::fflush(stdout);
    }
}
