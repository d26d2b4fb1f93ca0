// Point files of the shape gift: XML or JSON, as the first input byte picks.
#include "tests/giftengine/engine_package.h"

#include "native/src/giftengine/scene/Ref.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool json = data[0] & 1;
    enginePackage().write(json ? "points.json" : "points.xml", data + 1, size - 1);
    GiftShapeScene layer;
    if (json ? layer.loadPointsJson("points.json") : layer.loadPointsXml("points.xml")) {
        layer.fitToCanvas();
        layer.placeEdgeStarts();
    }
    scene2d::AutoreleasePool::drain();
    return 0;
}
