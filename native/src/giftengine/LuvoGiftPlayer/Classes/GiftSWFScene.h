// A vector animation (".sam") with sound sections: the section "mixed" plays silently, then
// section audioN with the sound file audioN.mp3 beside the file, N = 1, 2, ..., while both exist.
#pragma once

#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimNode.h"

#include "native/src/giftengine/scene/Node.h"

#include <string>
#include <vector>

class GiftSWFScene : public scene2d::Layer, public SuperAnim::SuperAnimNodeListener {
public:
    // Fails when the file cannot be loaded or has no "mixed" section.
    bool initWithFile(const char* samPath);
    void sectionFinished(int ownerId, const std::string& sectionName) override;
    // Stops drawing and sound and unloads the file; harmless to repeat.
    void stopSwfScene();

    float duration = 0; // seconds: every frame of the file plus half a second
    SuperAnim::SuperAnimNode* node() const { return node_; }
    const std::vector<std::string>& sounds() const { return sounds_; }
    int nextSoundIndex() const { return nextSoundIndex_; }

private:
    void loadSectionSounds();

    SuperAnim::SuperAnimNode* node_ = nullptr; // a child of this layer
    int nextSoundIndex_ = 0;
    std::vector<std::string> sounds_; // full paths
    std::string samPath_;
};

scene2d::Scene* createSwfScene(const char* samPath, int giftCount);
void stopSwfScene(GiftSWFScene* scene);
