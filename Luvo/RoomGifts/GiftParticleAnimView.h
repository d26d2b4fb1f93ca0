// A burst of particles made of the gift's small image, for 4 seconds.
#pragma once

#include "Luvo/RoomGifts/GiftCocos2dAnimView.h"

class GiftParticleAnimView : public GiftCocos2dAnimView {
public:
    static constexpr qint64 kPlayTimeMs = 4000;

    using GiftCocos2dAnimView::GiftCocos2dAnimView;

    void runAnimSync() override;
    scene2d::Scene* createScene(const QString& filePath) override;
};
