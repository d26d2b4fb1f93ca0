// A quad particle system in gravity mode: particles are emitted at a rate, each with its own
// life, size, spin, colour and velocity drawn around the configured values (value ± variance),
// pulled by gravity and radial/tangential acceleration, and drawn as textured quads in one call.
#pragma once

#include "native/src/giftengine/scene/Node.h"
#include "native/src/giftengine/scene/Texture.h"

#include <vector>

namespace scene2d {

class ParticleSystemQuad : public Node {
public:
    static constexpr float kDurationInfinity = -1;

    explicit ParticleSystemQuad(unsigned totalParticles);
    static ParticleSystemQuad* createWithTotalParticles(unsigned totalParticles);

    // Seconds of emission; kDurationInfinity emits until the system is removed.
    float duration = kDurationInfinity;
    float emissionRate = 0; // particles per second
    float life = 0, lifeVar = 0;
    float startSize = 0, startSizeVar = 0;
    float endSize = 0, endSizeVar = 0;                                  // endSize -1: keep the start size
    float angle = 0, angleVar = 0;                                      // degrees
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0; // degrees
    float speed = 0, speedVar = 0;
    Vec2 gravity;
    float radialAccel = 0, radialAccelVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    Vec2 sourcePosition;
    Vec2 posVar;
    Color4F startColor, startColorVar{0, 0, 0, 0}, endColor, endColorVar{0, 0, 0, 0};
    bool autoRemoveOnFinish = false;

    void setTexture(Texture2D* texture) { texture_ = texture; }
    Texture2D* texture() const { return texture_.get(); }
    BlendFunc blendFunc() const { return blend_; }

    unsigned totalParticles() const { return total_; }
    unsigned particleCount() const { return unsigned(particles_.size()); }
    bool isActive() const { return active_; }
    void stopSystem();

    void update(float dt) override;
    void draw(IRenderer& renderer, const Affine& world) override;

private:
    struct Particle {
        Vec2 pos, startPos, dir;
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        float radialAccel = 0, tangentialAccel = 0;
    };
    void addParticle();
    Quad quadFor(const Particle& p, Vec2 position) const;

    unsigned total_;
    std::vector<Particle> particles_;
    std::vector<Quad> quads_;  // particles in the system's own coordinates
    std::vector<Quad> placed_; // the same, placed in the window for drawing
    RefPtr<Texture2D> texture_;
    BlendFunc blend_ = kBlendPremultiplied;
    bool active_ = true;
    float emitCounter_ = 0;
    float elapsed_ = 0;
};

} // namespace scene2d
