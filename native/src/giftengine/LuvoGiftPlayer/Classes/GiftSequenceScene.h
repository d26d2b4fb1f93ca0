// A frame-sequence animation from an unpacked gift package, played once in the window centre.
#pragma once

#include "native/src/giftengine/scene/Node.h"

class GiftSequenceScene : public scene2d::ColorLayer {
public:
    // Fails when the file defines no animation named "untitle0".
    bool initWithFile(const char* animationPath);
    float duration = 0; // seconds: every animation of the file, one after another
};

scene2d::Scene* createSequenceScene(const char* animationPath, int giftCount);
