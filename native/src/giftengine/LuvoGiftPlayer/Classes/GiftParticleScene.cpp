/*
 * Fills a colour layer with one particle system that keeps throwing out the given image from the
 * window centre, and wraps that layer in a scene. The emitter has no end time, so the effect lasts
 * until the scene itself goes away.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftParticleScene.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSceneCommon.h"

#include "native/src/giftengine/scene/ParticleSystem.h"
#include "native/src/giftengine/scene/Texture.h"

bool GiftParticleScene::initWithImage(const char* imagePath)
{
    if (!ColorLayer::init())
        return false;
    auto* system = scene2d::ParticleSystemQuad::createWithTotalParticles(600);
    // Capacity must cover the emission rate times the longest life: 150 × (1.5 + 0.5) = 300 live
    // particles, well under 600. Raising the rate or the life past that product means raising this
    // number too.
    system->emissionRate = 150;
    system->duration = scene2d::ParticleSystemQuad::kDurationInfinity;
    system->setTexture(scene2d::TextureCache::instance().addImage(imagePath ? imagePath : ""));
    system->life = 1.5f, system->lifeVar = 0.5f;
    system->startSize = 40, system->startSizeVar = 60;
    system->endSize = 0, system->endSizeVar = 0;
    // Zero plus or minus 180 degrees covers the full circle, so particles leave in every
    // direction.
    system->angle = 0, system->angleVar = 180;
    system->startSpin = 0, system->startSpinVar = 180;
    system->endSpin = 0, system->endSpinVar = 180;
    system->speed = 112, system->speedVar = 388;
    system->gravity = {0, 0};
    system->radialAccel = 0, system->radialAccelVar = 0;
    system->tangentialAccel = 0, system->tangentialAccelVar = 0;
    system->sourcePosition = {0, 0};
    const scene2d::Size win = scene2d::Director::instance().winSize();
    system->setPosition(win.width * 0.5f, win.height * 0.5f);
    system->posVar = {120, 120};
    system->startColor = {1, 1, 1, 1}, system->startColorVar = {0, 0, 0, 0};
    system->endColor = {1, 1, 1, 1}, system->endColorVar = {0, 0, 0, 0};
    system->autoRemoveOnFinish = true;
    system->setScale(giftSceneScale());
    addChild(system);
    return true;
}

scene2d::Scene* createParticleScene(const char* imagePath, int)
{
    // Capturing by reference is fine here because makeGiftScene runs the lambda before it returns.
    return makeGiftScene<GiftParticleScene>([&](GiftParticleScene& layer) { return layer.initWithImage(imagePath); });
}
