#include "LuvoEmojManager.h"

LuvoEmojManager* LuvoEmojManager::sharedInstance() {
    static LuvoEmojManager manager;
    return &manager;
}
