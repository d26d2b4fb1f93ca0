#include "Luvo/RoomGifts/GiftSequenceAnimView.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSequenceScene.h"

#include <QFile>

#include <algorithm>
#include <cmath>

void GiftSequenceAnimView::runAnimSync()
{
    const GiftInfo* gift = giftInfo();
    const QString zip = gift ? localFileForUrl(gift->iphoneZip) : QString();
    playScene(unpackedSceneFile(zip, QStringLiteral(".xml")), [](scene2d::Node* layer) -> qint64 {
        auto* sequence = dynamic_cast<GiftSequenceScene*>(layer);
        if (!sequence)
            return -1;
        return std::max(kShortestPlayTimeMs, qint64(std::llround(double(sequence->duration) * 1000)));
    });
}

scene2d::Scene* GiftSequenceAnimView::createScene(const QString& filePath)
{
    return createSequenceScene(QFile::encodeName(filePath).constData(), giftCount());
}
