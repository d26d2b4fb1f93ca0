#include "Luvo/GiftParticleAnimView.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftParticleScene.h"

#include <QFile>

void GiftParticleAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    playScene(gift ? localFileForUrl(gift->iphoneSmallIcon) : QString(), [](scene2d::Node*) { return kPlayTimeMs; });
}

scene2d::Scene* GiftParticleAnimView::createScene(const QString& filePath)
{
    return createParticleScene(QFile::encodeName(filePath).constData(), giftCount());
}
