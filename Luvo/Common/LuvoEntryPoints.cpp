#include "Luvo/Common/LuvoEntryPoints.h"

#include "Luvo/Common/LuvoScreenContext.h"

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

LuvoScreenContext LuvoScreenContext::installed()
{
    return {LuvoEntryPoints::shared(), LuvoWebEntryPoints::shared(), LuvoAccountEntryPoints::shared(),
            LuvoPurchaseEntryPoints::shared()};
}
