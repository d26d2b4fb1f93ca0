#include "Luvo/RoomGifts/GiftShapeAnimView.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"
#include "native/src/giftengine/scene/Texture.h"

#include <QFile>

void GiftShapeAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    playScene(gift ? localFileForUrl(gift->iphoneSmallIcon) : QString(), [](scene2d::Node*) { return kPlayTimeMs; });
}

scene2d::Scene* GiftShapeAnimView::createScene(const QString& filePath)
{
    // A picture the engine cannot read would fly as plain squares: no scene, nothing shown.
    if (!scene2d::TextureCache::instance().addImage(QFile::encodeName(filePath).toStdString()))
        return nullptr;
    return createShapeScene(QFile::encodeName(filePath).constData(), giftCount(), nullptr);
}
