#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

LuvoEmojManager* LuvoEmojManager::sharedInstance()
{
    static LuvoEmojManager manager;
    return &manager;
}
