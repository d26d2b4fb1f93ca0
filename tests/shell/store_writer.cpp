// shell_store_writer STORE: records viewed rooms 1, 2, 3, ... in the store file STORE, one save
// per room, and prints each room's number once its save returned. Runs until killed.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/App/LuvoLocalStore.h"
#include "Luvo/Common/LuvoCoreDataManager.h"

#include "platform/coredata/managed_object_context.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QString error;
    auto context =
        ManagedObjectContext::open(QString::fromLocal8Bit(argv[1]), LuvoLocalStore::managedObjectModel(), &error);
    if (!context) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    LuvoCoreDataManager store(context.get());
    for (int room = 1;; ++room) {
        store.addViewedRoomLog(room);
        std::printf("%d\n", room);
        std::fflush(stdout);
    }
}
