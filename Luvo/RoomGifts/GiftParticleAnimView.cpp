#include "Luvo/RoomGifts/GiftParticleAnimView.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftParticleScene.h"
#include "native/src/giftengine/scene/Texture.h"

#include <QFile>

void GiftParticleAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    playScene(gift ? localFileForUrl(gift->iphoneSmallIcon) : QString(), [](scene2d::Node*) { return kPlayTimeMs; });
}

scene2d::Scene* GiftParticleAnimView::createScene(const QString& filePath)
{
    // A picture the engine cannot read would fly as plain squares: no scene, nothing shown.
    if (!scene2d::TextureCache::instance().addImage(QFile::encodeName(filePath).toStdString()))
        return nullptr;
    return createParticleScene(QFile::encodeName(filePath).constData(), giftCount());
}
