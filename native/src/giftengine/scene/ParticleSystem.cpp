#include "native/src/giftengine/scene/ParticleSystem.h"

#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/Sprite.h"

#include <algorithm>
#include <cmath>

namespace scene2d {

namespace {
constexpr float kDegreesToRadians = 0.01745329252f;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
} // namespace

ParticleSystemQuad::ParticleSystemQuad(unsigned totalParticles) : total_(totalParticles)
{
    particles_.reserve(total_);
    quads_.reserve(total_);
    scheduleUpdate();
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(unsigned totalParticles)
{
    return makeAutoreleased<ParticleSystemQuad>(totalParticles);
}

void ParticleSystemQuad::stopSystem()
{
    active_ = false;
    elapsed_ = duration;
    emitCounter_ = 0;
}

void ParticleSystemQuad::addParticle()
{
    // The draws happen in this order for every particle, so a seed fixes the whole system.
    RandomSource& random = randomSource();
    auto around = [&](float value, float variance) { return value + variance * random.minus1To1(); };
    Particle p;
    p.timeToLive = std::max(0.0f, around(life, lifeVar));
    p.pos.x = around(sourcePosition.x, posVar.x);
    p.pos.y = around(sourcePosition.y, posVar.y);

    Color4F start{clamp01(around(startColor.r, startColorVar.r)), clamp01(around(startColor.g, startColorVar.g)),
                  clamp01(around(startColor.b, startColorVar.b)), clamp01(around(startColor.a, startColorVar.a))};
    Color4F end{clamp01(around(endColor.r, endColorVar.r)), clamp01(around(endColor.g, endColorVar.g)),
                clamp01(around(endColor.b, endColorVar.b)), clamp01(around(endColor.a, endColorVar.a))};
    p.color = start;
    p.deltaColor = {(end.r - start.r) / p.timeToLive, (end.g - start.g) / p.timeToLive,
                    (end.b - start.b) / p.timeToLive, (end.a - start.a) / p.timeToLive};

    const float startS = std::max(0.0f, around(startSize, startSizeVar));
    p.size = startS;
    if (endSize == -1) {
        p.deltaSize = 0;
    } else {
        const float endS = std::max(0.0f, around(endSize, endSizeVar));
        p.deltaSize = (endS - startS) / p.timeToLive;
    }
    const float startA = around(startSpin, startSpinVar);
    const float endA = around(endSpin, endSpinVar);
    p.rotation = startA;
    p.deltaRotation = (endA - startA) / p.timeToLive;
    p.startPos = convertToWorldSpace({0, 0});

    const float a = around(angle, angleVar) * kDegreesToRadians;
    const float s = around(speed, speedVar);
    p.dir = Vec2{std::cos(a), std::sin(a)} * s;
    p.radialAccel = around(radialAccel, radialAccelVar);
    p.tangentialAccel = around(tangentialAccel, tangentialAccelVar);
    particles_.push_back(p);
}

void ParticleSystemQuad::update(float dt)
{
    if (active_ && emissionRate > 0) {
        const float rate = 1.0f / emissionRate;
        if (particles_.size() < total_)
            emitCounter_ += dt;
        while (particles_.size() < total_ && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        if (duration != kDurationInfinity && duration < elapsed_)
            stopSystem();
    }

    // Free particles stay where they were emitted even when the emitter moves.
    const Vec2 current = convertToWorldSpace({0, 0});
    quads_.clear();
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            p = particles_.back();
            particles_.pop_back();
            if (particles_.empty() && autoRemoveOnFinish) {
                unscheduleUpdate();
                removeFromParent();
                return;
            }
            continue;
        }
        Vec2 radial;
        if (p.pos.x != 0 || p.pos.y != 0) {
            const float length = std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y);
            radial = {p.pos.x / length, p.pos.y / length};
        }
        Vec2 tangential{-radial.y, radial.x};
        radial = radial * p.radialAccel;
        tangential = tangential * p.tangentialAccel;
        p.dir = p.dir + (radial + tangential + gravity) * dt;
        p.pos = p.pos + p.dir * dt;
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        quads_.push_back(quadFor(p, p.pos - (current - p.startPos)));
        ++i;
    }
}

Quad ParticleSystemQuad::quadFor(const Particle& p, Vec2 position) const
{
    // Premultiplied texture: the colour is premultiplied too.
    const float alpha = clamp01(p.color.a);
    const Color4B color{uint8_t(clamp01(p.color.r) * alpha * 255), uint8_t(clamp01(p.color.g) * alpha * 255),
                        uint8_t(clamp01(p.color.b) * alpha * 255), uint8_t(alpha * 255)};
    const float half = p.size / 2;
    const float r = -p.rotation * kDegreesToRadians;
    const float cr = std::cos(r), sr = std::sin(r);
    auto corner = [&](float x, float y, float u, float v) {
        return Vertex{x * cr - y * sr + position.x, x * sr + y * cr + position.y, 0, color, u, v};
    };
    return {corner(-half, half, 0, 0), corner(-half, -half, 0, 1), corner(half, half, 1, 0), corner(half, -half, 1, 1)};
}

void ParticleSystemQuad::draw(IRenderer& renderer, const Affine& world)
{
    if (!texture_ || quads_.empty())
        return;
    placed_.clear();
    for (const Quad& q : quads_)
        placed_.push_back(transformQuad(q, world));
    renderer.drawQuads(texture_.get(), placed_.data(), placed_.size(), blend_);
}

} // namespace scene2d
