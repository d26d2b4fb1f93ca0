// A frame-sequence animation from the gift's zip package (an animation file over sprite sheets),
// shown for its own length but at least 3 seconds.
#pragma once

#include "Luvo/RoomGifts/GiftCocos2dAnimView.h"

class GiftSequenceAnimView : public GiftCocos2dAnimView {
public:
    static constexpr qint64 kShortestPlayTimeMs = 3000;

    using GiftCocos2dAnimView::GiftCocos2dAnimView;

    void runAnimSync() override;
    scene2d::Scene* createScene(const QString& filePath) override;
};
