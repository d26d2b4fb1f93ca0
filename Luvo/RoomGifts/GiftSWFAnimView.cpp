#include "Luvo/RoomGifts/GiftSWFAnimView.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSWFScene.h"
#include "native/src/giftengine/scene/Director.h"

#include <QFile>

#include <cmath>

void GiftSWFAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    const QString zip = gift ? localFileForUrl(gift->iphoneZip) : QString();
    playScene(unpackedSceneFile(zip, QStringLiteral(".sam")), [](scene2d::Node* layer) -> qint64 {
        auto* swf = dynamic_cast<GiftSWFScene*>(layer);
        return swf ? qint64(std::llround(double(swf->duration) * 1000)) : -1;
    });
}

scene2d::Scene* GiftSWFAnimView::createScene(const QString& filePath)
{
    return createSwfScene(QFile::encodeName(filePath).constData(), giftCount());
}

void GiftSWFAnimView::stopAnimation()
{
    scene2d::Scene* running = scene2d::Director::instance().runningScene();
    if (!running || running->children().empty())
        return;
    if (auto* swf = dynamic_cast<GiftSWFScene*>(running->children().front()))
        stopSwfScene(swf);
}

void GiftSWFAnimView::onStop()
{
    stopAnimation();
    GiftCocos2dAnimView::onStop();
}

void GiftSWFAnimView::onOrientationRotate()
{
    GiftCocos2dAnimView::onOrientationRotate();
    stopAnimation();
}
