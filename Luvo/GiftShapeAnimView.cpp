#include "Luvo/GiftShapeAnimView.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"

#include <QFile>

void GiftShapeAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    playScene(gift ? localFileForUrl(gift->iphoneSmallIcon) : QString(), [](scene2d::Node*) { return kPlayTimeMs; });
}

scene2d::Scene* GiftShapeAnimView::createScene(const QString& filePath)
{
    return createShapeScene(QFile::encodeName(filePath).constData(), giftCount(), nullptr);
}
