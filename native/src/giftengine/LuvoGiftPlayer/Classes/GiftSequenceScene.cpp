/*
 * Plays the animation "untitle0" of a frame-sequence file on a sprite in the window centre. The
 * packer singleton lives only for the length of initWithFile: it loads the file, hands out the
 * action, releases the file and is destroyed.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSequenceScene.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/AnimatePacker.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSceneCommon.h"

#include "native/src/giftengine/scene/Sprite.h"

bool GiftSequenceScene::initWithFile(const char* animationPath)
{
    if (!ColorLayer::init())
        return false;
    const std::string path = animationPath ? animationPath : "";
    AnimatePacker* packer = Singleton<AnimatePacker>::getInstance();
    // A file that cannot be read gives 0 here without stopping; the failure shows up below, when
    // no action is found.
    duration = packer->loadAnimationFile(path);

    const scene2d::Size win = scene2d::Director::instance().winSize();
    auto* sprite = scene2d::Sprite::create();
    sprite->setPosition(win.width * 0.5f, win.height * 0.5f);
    sprite->setScale(float(double(giftSceneScale()) * 1.2));
    addChild(sprite);
    scene2d::Animate* animate = packer->animateNamed("untitle0");
    if (animate)
        sprite->runAction(animate);

    // The running action keeps its animation and frames; the caches can let go now, and the
    // next sequence scene starts with a fresh packer.
    packer->releaseAnimationFile(path);
    Singleton<AnimatePacker>::destroyInstance();
    // Returning false only after the cleanup means a failed file leaves no packer behind either.
    return animate != nullptr;
}

scene2d::Scene* createSequenceScene(const char* animationPath, int)
{
    return makeGiftScene<GiftSequenceScene>(
        [&](GiftSequenceScene& layer) { return layer.initWithFile(animationPath); });
}
