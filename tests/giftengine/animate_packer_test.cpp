// Frame-sequence animation files: totals, field parsing, sheets, release, and safe XML.
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/AnimatePacker.h"
#include "native/src/giftengine/scene/Animation.h"
#include "native/src/giftengine/scene/Sprite.h"

using namespace giftengine_test;

namespace {

class AnimatePackerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const uint8_t white[4] = {255, 255, 255, 255};
        writePngFile(package, "sheet.png", makeSolidImage(80, 16, white));
        std::vector<SheetFrame> frames;
        for (int i = 0; i < 10; ++i)
            frames.push_back({"f" + std::to_string(i) + ".png", i * 8, 0, 8, 8});
        package.write("sheet.plist", sheetPlist(frames, "sheet.png"));
    }
    static std::string animation(const std::string& name, const std::string& delay, int frames,
                                 const std::string& extra = "")
    {
        std::string text = "<animation><name>" + name + "</name><delay>" + delay + "</delay>" + extra;
        for (int i = 0; i < frames; ++i)
            text += "<spriteFrame>f" + std::to_string(i) + ".png</spriteFrame>";
        return text + "</animation>";
    }
    std::string file(const std::string& body, const std::string& sheets = "<plist>sheet.plist</plist>")
    {
        return package.write("anim.xml",
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>" + sheets + body + "</root>");
    }
    AnimatePacker packer;
};

TEST_F(AnimatePackerTest, TotalIsEveryAnimationsDelayTimesFrames)
{
    const std::string path = file(animation("a", "0.1", 10) + animation("b", "0.2", 5));
    EXPECT_FLOAT_EQ(packer.loadAnimationFile(path), 2.0f);
    ASSERT_NE(packer.animateNamed("a"), nullptr);
    EXPECT_FLOAT_EQ(packer.animateNamed("a")->duration(), 1.0f);
    EXPECT_EQ(scene2d::AnimationCache::instance().animationByName("b")->frames().size(), 5u);
}

TEST_F(AnimatePackerTest, FieldsAsTheFileWritesThem)
{
    const std::string path =
        file(animation("bad", "abc", 3) + animation("flips", "0.5", 1, "<flipX>True</flipX><flipY>true</flipY>") +
             "<spriteFrame>f1.png</spriteFrame><name>stray</name>");
    // The reader matches element names only: the stray frame and name after the last
    // animation closed still belong to it (0.5 s × 2 frames).
    EXPECT_FLOAT_EQ(packer.loadAnimationFile(path), 1.0f);
    const auto& animates = packer.animateByName();
    ASSERT_EQ(animates.size(), 2u);
    EXPECT_EQ(animates.at("bad").delay, 0);
    EXPECT_EQ(animates.at("bad").frameNames.size(), 3u);
    EXPECT_FALSE(animates.at("stray").flipX); // only the exact text "true"
    EXPECT_TRUE(animates.at("stray").flipY);
    EXPECT_EQ(animates.at("stray").frameNames.size(), 2u);
}

TEST_F(AnimatePackerTest, FieldsBeforeAnyAnimationAreSkipped)
{
    const std::string path = file("<name>early</name><delay>3</delay>" + animation("a", "0.1", 2));
    EXPECT_FLOAT_EQ(packer.loadAnimationFile(path), 0.2f);
    EXPECT_EQ(packer.animateByName().count("early"), 0u);
}

TEST_F(AnimatePackerTest, FramesNoSheetDefinesAreSkipped)
{
    const std::string path = file("<animation><name>a</name><delay>0.25</delay><spriteFrame>f0.png</spriteFrame>"
                                  "<spriteFrame>nowhere.png</spriteFrame></animation>");
    EXPECT_FLOAT_EQ(packer.loadAnimationFile(path), 0.25f);
    EXPECT_EQ(scene2d::AnimationCache::instance().animationByName("a")->frames().size(), 1u);
}

TEST_F(AnimatePackerTest, WithoutSheetsTheFramesMustAlreadyBeCached)
{
    scene2d::SpriteFrameCache::instance().addSpriteFramesWithFile(package.file("sheet.plist"));
    const std::string path = file(animation("a", "0.1", 4), "");
    EXPECT_FLOAT_EQ(packer.loadAnimationFile(path), 0.4f);
    packer.releaseAnimationFile(path);
    // The file loaded no sheet, so releasing it leaves the frames alone.
    EXPECT_NE(scene2d::SpriteFrameCache::instance().spriteFrameByName("f0.png"), nullptr);
}

TEST_F(AnimatePackerTest, ReleaseRemovesTheFilesSheetsAndAnimations)
{
    const std::string path = file(animation("untitle0", "0.1", 3));
    packer.loadAnimationFile(path);
    ASSERT_NE(packer.animateNamed("untitle0"), nullptr);
    packer.releaseAnimationFile(path);
    EXPECT_EQ(packer.animateNamed("untitle0"), nullptr);
    EXPECT_TRUE(packer.animateByName().empty());
    EXPECT_EQ(scene2d::SpriteFrameCache::instance().spriteFrameByName("f0.png"), nullptr);
}

TEST_F(AnimatePackerTest, UnreadableOrBrokenFilesLoadNothing)
{
    EXPECT_EQ(packer.loadAnimationFile(package.file("absent.xml")), 0);
    const std::string broken = package.write("broken.xml", "<root>" + animation("a", "0.1", 3));
    EXPECT_EQ(packer.loadAnimationFile(broken), 0);
    EXPECT_EQ(packer.animateNamed("a"), nullptr);
}

TEST_F(AnimatePackerTest, SheetNamesStayInsideThePackage)
{
    TempFolder outside;
    const uint8_t white[4] = {255, 255, 255, 255};
    writePngFile(outside, "o.png", makeSolidImage(8, 8, white));
    outside.write("o.plist", sheetPlist({{"outside.png", 0, 0, 8, 8}}, "o.png"));
    const std::string relative = "../" + outside.path().substr(outside.path().find_last_of('/') + 1) + "/o.plist";
    const std::string path =
        file("<animation><name>a</name><delay>1</delay><spriteFrame>outside.png</spriteFrame></animation>",
             "<plist>" + relative + "</plist><plist>" + outside.file("o.plist") + "</plist>");
    EXPECT_EQ(packer.loadAnimationFile(path), 0);
    EXPECT_EQ(scene2d::SpriteFrameCache::instance().spriteFrameByName("outside.png"), nullptr);
}

TEST_F(AnimatePackerTest, EntitiesAndExternalDocumentsAreNeverRead)
{
    TempFolder secret;
    const std::string secretFile = secret.write("secret.txt", "TOP-SECRET");
    const std::string path =
        package.write("anim.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE root SYSTEM \"" + secret.file("missing.dtd") +
                                      "\" [<!ENTITY leak SYSTEM \"file://" + secretFile +
                                      "\"><!ENTITY word \"inner\">]>\n"
                                      "<root><animation><name>a&leak;&word;</name><delay>1</delay></animation></root>");
    packer.loadAnimationFile(path);
    for (const auto& [name, animate] : packer.animateByName()) {
        EXPECT_EQ(name.find("TOP-SECRET"), std::string::npos);
        EXPECT_EQ(name.find("inner"), std::string::npos);
    }
}

TEST_F(AnimatePackerTest, AnimateShowsEachFrameForItsDelay)
{
    const std::string path = file(animation("untitle0", "0.25", 4));
    packer.loadAnimationFile(path);
    scene2d::Scene* scene = scene2d::Scene::create();
    auto* sprite = scene2d::Sprite::create();
    scene->addChild(sprite);
    sprite->runAction(packer.animateNamed("untitle0"));
    scene2d::Director::instance().runWithScene(scene);
    auto& frames = scene2d::SpriteFrameCache::instance();
    run(1, 0.1f); // enters the scene
    run(1, 0.1f); // first step of the action: frame 0 at t = 0
    EXPECT_TRUE(sprite->isFrameDisplayed(frames.spriteFrameByName("f0.png")));
    const char* expected[] = {"f1.png", "f1.png", "f2.png", "f3.png"};
    const float steps[] = {0.25f, 0.2f, 0.1f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        run(1, steps[i]);
        EXPECT_TRUE(sprite->isFrameDisplayed(frames.spriteFrameByName(expected[i]))) << i;
    }
    EXPECT_EQ(sprite->numberOfRunningActions(), 0u);
}

} // namespace
