// A burst of particles made from the gift's image, centred in the window.
#pragma once

#include "native/src/giftengine/scene/Node.h"

class GiftParticleScene : public scene2d::ColorLayer {
public:
    bool initWithImage(const char* imagePath);
};

// A new scene holding a GiftParticleScene, or none. The gift count is not used.
scene2d::Scene* createParticleScene(const char* imagePath, int giftCount);
