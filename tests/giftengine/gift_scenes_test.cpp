// The gift scenes as their players use them: what each builds, its play time, and the vector
// animation's chain of sound sections.
#include "tests/giftengine/SamWriter.h"
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/AnimatePacker.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftParticleScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSWFScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSequenceScene.h"
#include "native/src/giftengine/scene/ParticleSystem.h"
#include "native/src/giftengine/scene/SoundEffects.h"
#include "native/src/giftengine/scene/Sprite.h"

using namespace giftengine_test;
using scene2d::Director;
using scene2d::SoundEffects;

namespace {

class GiftScenesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Director::instance().setDesignResolutionSize({640, 1136});
        const uint8_t gold[4] = {255, 200, 0, 255};
        writePngFile(package, "a.png", makeDiscImage(20, 20, gold));
    }
    // A 48-frame file at 24 fps: "mixed" 0-23, then one section per name in `sections`.
    std::string samFile(const std::vector<std::string>& sections)
    {
        SamFile file;
        file.width = 100 * 20, file.height = 100 * 20;
        file.images = {{"a.png", 20, 20}};
        file.frames.resize(48);
        file.frames[0].adds = {SamAdd::of(1, 0)};
        file.frames[0].label = "mixed";
        for (size_t i = 0; i < sections.size(); ++i)
            file.frames[24 + i * 4].label = sections[i];
        return package.write("gift/gift.sam", file.bytes());
    }
    void sound(const std::string& name) { package.write("gift/" + name, std::string("ID3")); }
    GiftSWFScene* swfLayer(scene2d::Scene* scene) { return static_cast<GiftSWFScene*>(scene->children().at(0)); }
    // Runs until the layer stops drawing (or 400 steps).
    void playOut(GiftSWFScene* layer)
    {
        for (int i = 0; i < 400 && layer->node()->handler().valid; ++i)
            run(1, 1.0f / 24);
    }
};

TEST_F(GiftScenesTest, ParticleSceneSettings)
{
    scene2d::Scene* scene = createParticleScene(package.file("a.png").c_str(), 1);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->children().size(), 1u);
    auto* layer = dynamic_cast<GiftParticleScene*>(scene->children()[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->color(), (scene2d::Color4B{0, 0, 0, 0}));
    EXPECT_EQ(layer->contentSize(), (scene2d::Size{640, 1136}));
    auto* system = dynamic_cast<scene2d::ParticleSystemQuad*>(layer->children().at(0));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->totalParticles(), 600u);
    EXPECT_EQ(system->position(), (scene2d::Vec2{320, 568}));
    EXPECT_FLOAT_EQ(system->scaleX(), 1.0f); // a 640-pixel window at content scale 1
    EXPECT_EQ(system->duration, -1);
    ASSERT_NE(system->texture(), nullptr);

    // Emission at 150 a second, all drawn in one call with the premultiplied blend.
    Director::instance().runWithScene(scene);
    run(1, 0.1f);
    run(10, 0.1f);
    EXPECT_GE(system->particleCount(), 145u);
    EXPECT_LE(system->particleCount(), 151u);
    ASSERT_EQ(recorder.calls().size(), 2u);
    EXPECT_EQ(recorder.calls()[1].vertices.size(), system->particleCount() * 4);
    EXPECT_EQ(recorder.calls()[1].blend, scene2d::kBlendPremultiplied);
    run(40, 0.1f);
    EXPECT_LE(system->particleCount(), 600u);
}

TEST_F(GiftScenesTest, SequenceSceneReadsDurationAndPlaysUntitle0)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    writePngFile(package, "seq/sheet.png", makeSolidImage(32, 8, white));
    package.write("seq/sheet.plist", sheetPlist({{"f0.png", 0, 0, 8, 8}, {"f1.png", 8, 0, 8, 8}}, "sheet.png"));
    const std::string path = package.write(
        "seq/anim.xml", "<root><plist>sheet.plist</plist><animation><name>untitle0</name><delay>0.5</delay>"
                        "<spriteFrame>f0.png</spriteFrame><spriteFrame>f1.png</spriteFrame></animation>"
                        "<animation><name>other</name><delay>0.1</delay><spriteFrame>f0.png</spriteFrame>"
                        "</animation></root>");
    scene2d::Scene* scene = createSequenceScene(path.c_str(), 1);
    ASSERT_NE(scene, nullptr);
    auto* layer = static_cast<GiftSequenceScene*>(scene->children()[0]);
    EXPECT_FLOAT_EQ(layer->duration, 1.1f);
    auto* sprite = static_cast<scene2d::Sprite*>(layer->children().at(0));
    EXPECT_EQ(sprite->position(), (scene2d::Vec2{320, 568}));
    EXPECT_FLOAT_EQ(sprite->scaleX(), 1.2f);
    EXPECT_EQ(sprite->numberOfRunningActions(), 1u);
    // The packer is gone and the caches let go; the running action keeps its frames.
    EXPECT_FALSE(Singleton<AnimatePacker>::exists());
    EXPECT_EQ(scene2d::AnimationCache::instance().count(), 0u);
    EXPECT_EQ(scene2d::SpriteFrameCache::instance().count(), 0u);
    Director::instance().runWithScene(scene);
    run(4, 0.3f); // enter, first action step at t = 0, then 0.6 s
    ASSERT_NE(sprite->displayFrame(), nullptr);
    EXPECT_FLOAT_EQ(sprite->displayFrame()->rect().origin.x, 8); // f1

    const std::string noUntitled = package.write("seq/none.xml", "<root><animation><name>x</name></animation></root>");
    EXPECT_EQ(createSequenceScene(noUntitled.c_str(), 1), nullptr);
    EXPECT_EQ(createSequenceScene(package.file("seq/absent.xml").c_str(), 1), nullptr);
}

TEST_F(GiftScenesTest, SwfScenePlacesTheNodeAndCoversTheWholeFile)
{
    scene2d::Scene* scene = createSwfScene(samFile({}).c_str(), 1);
    ASSERT_NE(scene, nullptr);
    GiftSWFScene* layer = swfLayer(scene);
    EXPECT_FLOAT_EQ(layer->duration, 48.0f / 24 + 0.5f);
    EXPECT_FLOAT_EQ(layer->node()->position().x, 320);
    EXPECT_NEAR(layer->node()->position().y, 170.2127659574468, 1e-4);
    EXPECT_FLOAT_EQ(layer->node()->scaleX(), 1);
    EXPECT_EQ(layer->node()->handler().currentSection, "mixed");
}

TEST_F(GiftScenesTest, SoundSectionsChainWhileBothSectionAndSoundExist)
{
    struct Case {
        const char* what;
        std::vector<std::string> sections;
        std::vector<std::string> sounds;
        std::vector<std::string> expected; // the sound record, with "<p>" for the package folder
    };
    const Case cases[] = {
        {"two sounds, one section",
         {"audio1"},
         {"audio1.mp3", "audio2.mp3"},
         {"preload <p>/audio1.mp3", "preload <p>/audio2.mp3", "play <p>/audio1.mp3", "stop-all",
          "unload <p>/audio1.mp3", "unload <p>/audio2.mp3", "end"}},
        {"no sounds", {"audio1"}, {}, {"stop-all", "end"}},
        {"a gap stops the search",
         {"audio1", "audio2"},
         {"audio1.mp3", "audio3.mp3"},
         {"preload <p>/audio1.mp3", "play <p>/audio1.mp3", "stop-all", "unload <p>/audio1.mp3", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundEffects::clearRecord();
        std::filesystem::remove_all(package.file("gift"));
        const std::string path = samFile(c.sections);
        for (const std::string& s : c.sounds)
            sound(s);
        scene2d::Scene* scene = createSwfScene(path.c_str(), 1);
        ASSERT_NE(scene, nullptr);
        GiftSWFScene* layer = swfLayer(scene);
        Director::instance().runWithScene(scene);
        playOut(layer);
        std::vector<std::string> expected;
        for (std::string line : c.expected) {
            if (auto at = line.find("<p>"); at != std::string::npos)
                line.replace(at, 3, package.file("gift"));
            expected.push_back(line);
        }
        EXPECT_EQ(SoundEffects::record(), expected);
        EXPECT_EQ(SuperAnim::definitionCount(), 0u);
        EXPECT_EQ(SuperAnim::spriteCount(), 0u);
        // The player stops the scene again when it ends: harmless.
        stopSwfScene(layer);
        Director::instance().purge();
    }
}

TEST_F(GiftScenesTest, SwfSceneWithoutMixedOrUnreadableMakesNoScene)
{
    EXPECT_EQ(createSwfScene(samFile({}).c_str(), 1) != nullptr, true);
    Director::instance().purge();
    SuperAnim::unloadDefinition("");
    SamFile noMixed;
    noMixed.images = {{"a.png", 20, 20}};
    noMixed.frames.resize(2);
    noMixed.frames[0].label = "intro";
    const std::string path = package.write("gift/nomixed.sam", noMixed.bytes());
    EXPECT_EQ(createSwfScene(path.c_str(), 1), nullptr);
    EXPECT_EQ(SuperAnim::definitionCount(), 0u);
    EXPECT_EQ(createSwfScene(package.file("gift/absent.sam").c_str(), 1), nullptr);
}

} // namespace
