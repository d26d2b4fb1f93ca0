// The 2D scene layer under the scenes: randomness, reference counting, sprite sheets, names
// from packages, actions, and the director's purge.
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/scene/Actions.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/ParticleSystem.h"
#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/Sprite.h"
#include "native/src/giftengine/scene/SpriteFrame.h"
#include "native/src/giftengine/scene/Texture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace giftengine_test;
using scene2d::Director;

namespace {

// std::rand keeps one state for the whole process, so nothing else may draw from it between srand
// and the last comparison of a seed.
TEST(RandomSourceTest, MatchesTheCLibraryGenerator)
{
    for (unsigned seed : {0u, 1u, 42u, 123456789u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        scene2d::RandomSource source(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(source.next(), std::rand()) << i;
    }
}

// The counter lives outside the object, so a test can still read it after the object is destroyed.
struct Counted : scene2d::Ref {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int* alive;
};

// Each object starts with one reference, which the pool gives back at drain(). The holder adds a
// second to `kept`, so draining takes that one from 2 to 1, while the other object goes from 1 to
// 0 and is destroyed.
TEST(RefTest, PoolDropsCreationReferencesHoldersKeepTheirs)
{
    int alive = 0;
    auto* kept = scene2d::makeAutoreleased<Counted>(&alive);
    scene2d::makeAutoreleased<Counted>(&alive);
    scene2d::RefPtr<Counted> holder(kept);
    EXPECT_EQ(alive, 2);
    scene2d::AutoreleasePool::drain();
    EXPECT_EQ(alive, 1);
    // `kept` is a plain pointer: reading it here is valid only because the holder still has the
    // last reference, and it dangles after holder.reset().
    EXPECT_EQ(kept->referenceCount(), 1);
    holder.reset();
    EXPECT_EQ(alive, 0);
}

TEST(FileUtilsTest, NamesFromPackagesStayInside)
{
    TempFolder folder;
    folder.write("sub/a.png", std::string("x"));
    struct Case {
        const char* name;
        bool inside;
    };
    // "sub/../a.png" is refused although it would land inside, while "..a/b" passes because ".."
    // counts only as a whole path component. Backslashes separate like slashes, and "new/file.png"
    // passes though the test writes no such file.
    const Case cases[] = {{"a.png", true}, {"sub/a.png", true},    {"sub/../a.png", false}, {"..", false},
                          {"../x", false}, {"/etc/passwd", false}, {"\\x", false},          {"sub\\..\\..\\x", false},
                          {"", false},     {"..a/b", true},        {"new/file.png", true}};
    for (const Case& c : cases)
        EXPECT_EQ(scene2d::FileUtils::resolveInside(folder.path(), c.name).has_value(), c.inside) << c.name;
    EXPECT_EQ(scene2d::FileUtils::folderOf("a/b\\c.sam"), "a/b");
    EXPECT_EQ(scene2d::FileUtils::fileNameOf("a/b\\c.sam"), "c.sam");
    EXPECT_EQ(scene2d::FileUtils::folderOf("c.sam"), "");
}

class SceneLayerTest : public EngineTest {};

TEST_F(SceneLayerTest, SheetFramesRotatedAndTextureNamesChecked)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    writePngFile(package, "s.png", makeSolidImage(64, 32, white));
    package.write("s.plist", sheetPlist({{"plain", 0, 0, 16, 8}, {"turned", 32, 0, 16, 8, true}}, "s.png"));
    package.write("bad.plist", sheetPlist({{"evil", 0, 0, 1, 1}}, "../s.png"));
    // A NUL inside a string: refused, not read as "s." (nor the end of the process).
    package.write("nul.plist", sheetPlist({{"cut", 0, 0, 1, 1}}, std::string("s.\0ng", 5)));
    auto& cache = scene2d::SpriteFrameCache::instance();
    ASSERT_TRUE(cache.addSpriteFramesWithFile(package.file("s.plist")));
    // A refused sheet must leave nothing behind, hence the lookup of its frame after each refusal.
    EXPECT_FALSE(cache.addSpriteFramesWithFile(package.file("bad.plist")));
    EXPECT_EQ(cache.spriteFrameByName("evil"), nullptr);
    EXPECT_FALSE(cache.addSpriteFramesWithFile(package.file("nul.plist")));
    EXPECT_EQ(cache.spriteFrameByName("cut"), nullptr);

    auto* sprite = scene2d::Sprite::createWithSpriteFrame(cache.spriteFrameByName("turned"));
    EXPECT_EQ(sprite->contentSize(), (scene2d::Size{16, 8}));
    const scene2d::Quad& q = sprite->quad();
    // A rotated frame occupies 8 × 16 texels from (32, 0); its bottom-left corner samples the
    // rectangle's top-left texel.
    EXPECT_FLOAT_EQ(q.bl.u, 0.5f);
    EXPECT_FLOAT_EQ(q.bl.v, 0);
    // The far corner of the rotated area is texel (40, 16) of the 64 × 32 sheet: u = 40/64 = 0.625
    // and v = 16/32 = 0.5.
    EXPECT_FLOAT_EQ(q.tr.u, 40.0f / 64);
    EXPECT_FLOAT_EQ(q.tr.v, 0.5f);
    EXPECT_FLOAT_EQ(q.tr.x, 16);
    EXPECT_FLOAT_EQ(q.tr.y, 8);

    cache.removeSpriteFramesFromFile(package.file("s.plist"));
    EXPECT_EQ(cache.spriteFrameByName("plain"), nullptr);
}

TEST_F(SceneLayerTest, BinarySheetsWithUtf16FrameNames)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    writePngFile(package, "s.png", makeSolidImage(4, 4, white));
    const char* source = std::getenv("LUVO_SOURCE_DIR");
    const std::string seeds = std::string(source ? source : ".") + "/tests/giftengine/corpus/sprite_sheet/";
    auto& cache = scene2d::SpriteFrameCache::instance();
    struct Case {
        const char* seed;
        bool read;
    };
    // A frame name holding U+0000 refuses the sheet (it used to end the process).
    for (const Case c : {Case{"utf16_names.plist", true}, Case{"utf16_nul_name.plist", false}}) {
        // copy_file throws when the seed is missing or the target already exists, so a wrong
        // source folder fails the test here instead of passing for a refused sheet.
        std::filesystem::copy_file(seeds + c.seed, package.file(c.seed));
        EXPECT_EQ(cache.addSpriteFramesWithFile(package.file(c.seed)), c.read) << c.seed;
    }
    EXPECT_NE(cache.spriteFrameByName("\u5e27\u4e8c.png"), nullptr);
    // The length is given because the name holds a NUL: three UTF-8 bytes, the NUL and four for
    // ".png" make 8. Without it the string would end after the first character.
    EXPECT_EQ(cache.spriteFrameByName(std::string("\u5e27\0.png", 8)), nullptr);
}

TEST_F(SceneLayerTest, MoveToWithEaseInOnAFixedStep)
{
    scene2d::Scene* scene = scene2d::Scene::create();
    auto* node = scene2d::makeAutoreleased<scene2d::Node>();
    node->setPosition(0, 100);
    scene->addChild(node);
    node->runAction(scene2d::EaseIn::create(scene2d::MoveTo::create(2.0f, {100, 0}), 2.0f));
    Director::instance().runWithScene(scene);
    run(1, 0.5f); // enters the scene; actions start stepping next frame
    // In steps of 0.5 s over 2 s the elapsed share t goes 0, 0.25, 0.5, 0.75, 1, and EaseIn with
    // rate 2 squares it: at t = 0.75, x = 100 × 0.5625 = 56.25. The repeated 100 checks that the
    // node rests at its target.
    const float expected[] = {0, 6.25f, 25, 56.25f, 100, 100};
    for (float x : expected) {
        run(1, 0.5f);
        EXPECT_FLOAT_EQ(node->position().x, x);
        EXPECT_FLOAT_EQ(node->position().y, 100 - x);
    }
}

TEST_F(SceneLayerTest, ParticlesAreReproducibleFromTheSeed)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    const std::string image = writePngFile(package, "p.png", makeDiscImage(8, 8, white));
    auto frameAfter = [&](unsigned seed) {
        // Each run starts from a purged director and seeds the shared source before the system is
        // made, so runs with one seed begin at the same draw.
        Director::instance().purge();
        scene2d::randomSource().seed(seed);
        scene2d::Scene* scene = scene2d::Scene::create();
        auto* system = scene2d::ParticleSystemQuad::createWithTotalParticles(50);
        // At 100 a second and up to 0.7 s of life, emission could outrun the limit of 50
        // particles. The 20 steps of 0.05 s last 1 s, long enough for early particles to die.
        system->emissionRate = 100;
        system->life = 0.5f, system->lifeVar = 0.2f;
        system->startSize = 10, system->startSizeVar = 5;
        system->speed = 50, system->speedVar = 20, system->angleVar = 180;
        system->startSpinVar = 90;
        system->endColor = {1, 0, 0, 0};
        system->setTexture(scene2d::TextureCache::instance().addImage(image));
        scene->addChild(system);
        Director::instance().runWithScene(scene);
        run(20, 0.05f);
        EXPECT_LE(system->particleCount(), 50u);
        // The lambda returns a copy of the last draw call's vertices, so the next run cannot
        // change them.
        return recorder.calls().back().vertices;
    };
    const auto first = frameAfter(7);
    const auto again = frameAfter(7);
    const auto other = frameAfter(8);
    ASSERT_EQ(first.size(), again.size());
    EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(scene2d::Vertex)), 0);
    // memcmp is reached only when the sizes match, so it cannot read past a shorter buffer; a
    // different number of vertices already counts as a difference.
    EXPECT_TRUE(other.size() != first.size() ||
                std::memcmp(first.data(), other.data(), first.size() * sizeof(scene2d::Vertex)) != 0);
}

TEST_F(SceneLayerTest, PurgeDropsScenesAndCaches)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    const std::string image = writePngFile(package, "t.png", makeSolidImage(4, 4, white));
    scene2d::Scene* scene = scene2d::Scene::create();
    scene->addChild(scene2d::Sprite::createWithTexture(scene2d::TextureCache::instance().addImage(image)));
    Director::instance().runWithScene(scene);
    run(1, 0.1f);
    EXPECT_EQ(recorder.calls().size(), 1u);
    EXPECT_NE(Director::instance().runningScene(), nullptr);
    Director::instance().end();
    // The director and the texture cache are checked only after one more frame; the test claims
    // nothing about their state between end() and that frame.
    run(1, 0.1f);
    EXPECT_EQ(Director::instance().runningScene(), nullptr);
    EXPECT_EQ(scene2d::TextureCache::instance().count(), 0u);
}

} // namespace
