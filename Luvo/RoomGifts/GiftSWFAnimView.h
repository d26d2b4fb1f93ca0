// A vector animation with its sounds, from the gift's zip package (a ".sam" file with its images
// and sounds), shown for its frames at its frame rate plus half a second.
#pragma once

#include "Luvo/RoomGifts/GiftCocos2dAnimView.h"

class GiftSWFAnimView : public GiftCocos2dAnimView {
public:
    using GiftCocos2dAnimView::GiftCocos2dAnimView;

    void runAnimSync() override;
    scene2d::Scene* createScene(const QString& filePath) override;
    // Stops the running animation's drawing and sound and unloads it. Main thread.
    void stopAnimation();
    void onStop() override;
    void onOrientationRotate() override;
};
