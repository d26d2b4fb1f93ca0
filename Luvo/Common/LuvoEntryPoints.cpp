#include "Luvo/Common/LuvoEntryPoints.h"

namespace {
LuvoEntryPoints* installed = nullptr;
}

LuvoEntryPoints* LuvoEntryPoints::shared()
{
    return installed;
}

void LuvoEntryPoints::install(LuvoEntryPoints* entryPoints)
{
    installed = entryPoints;
}
