// What the gift scenes share: the scale rule and the way a layer becomes a scene.
#pragma once

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/Node.h"

// s = content scale factor × window width / 640, in double precision, kept as a float: the
// gift art is drawn for a 640-pixel-wide window.
inline float giftSceneScale()
{
    const scene2d::Director& director = scene2d::Director::instance();
    return float(double(director.contentScaleFactor()) * double(director.winSize().width) / 640.0);
}

// An empty scene holding `layer` once `init` succeeded; none (and the layer destroyed) otherwise.
template <class LayerT, class InitFn>
scene2d::Scene* makeGiftScene(InitFn init)
{
    scene2d::Scene* scene = scene2d::Scene::create();
    auto* layer = new LayerT;
    if (!init(*layer)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}
