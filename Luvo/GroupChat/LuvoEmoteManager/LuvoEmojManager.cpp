#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include "platform/sandbox.h"

LuvoEmojManager* LuvoEmojManager::sharedInstance()
{
    static LuvoEmojManager manager;
    return &manager;
}

QString LuvoEmojManager::packsFolder()
{
    return Sandbox::cachesPath() + QStringLiteral("/Luvo_Emojs");
}
