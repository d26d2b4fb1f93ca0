// The vector animation's sound effects as they are heard: each MP3 decoded, played once on a
// device of its own from the installed media platform, and cut when the scene ends; and the
// package's JPEG images read as textures.
#include "tests/giftengine/SamWriter.h"
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSWFScene.h"
#include "native/src/giftengine/scene/MessageBox.h"
#include "native/src/giftengine/scene/SoundDecoder.h"
#include "native/src/giftengine/scene/SoundEffects.h"
#include "native/src/giftengine/scene/Texture.h"
#include "native/src/player/mmediaplatform.h"
#include "tests/support/sound_sink.h"

#include <fstream>
#include <iterator>
#include <memory>

using namespace giftengine_test;
using scene2d::Director;
using scene2d::SoundEffects;

namespace {

const std::string kFixtures = LUVO_GIFTENGINE_FIXTURES;

std::vector<unsigned char> fixture(const std::string& name)
{
    std::ifstream in(kFixtures + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> pcmBytes(const scene2d::SoundClip& clip)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(clip.pcm.data());
    return {bytes, bytes + clip.pcm.size() * sizeof(int16_t)};
}

class SoundEffectsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const uint8_t gold[4] = {255, 200, 0, 255};
        package.write("gift/readme.txt", std::string("the package folder"));
        writePngFile(package, "gift/a.png", makeDiscImage(20, 20, gold));
    }
    // 48 frames at 24 fps: "mixed" 0-23, then audio1 24-35 and audio2 36-47.
    std::string samFile()
    {
        SamFile file;
        file.width = 100 * 20, file.height = 100 * 20;
        file.images = {{"a.png", 20, 20}};
        file.frames.resize(48);
        file.frames[0].adds = {SamAdd::of(1, 0)};
        file.frames[0].label = "mixed";
        file.frames[24].label = "audio1";
        file.frames[36].label = "audio2";
        return package.write("gift/gift.sam", file.bytes());
    }
    void sound(const std::string& name, const std::string& fixtureName)
    {
        const auto bytes = fixture(fixtureName);
        package.write("gift/" + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // Steps the scene a frame at a time until it stops drawing; after each step that started an
    // effect (its device takes sound), lets the device take `waitBytes(index)` bytes first.
    template <typename Wait>
    void playOut(GiftSWFScene* layer, Wait waitBytes)
    {
        size_t seen = 0;
        for (int i = 0; i < 400 && layer->node()->handler().valid; ++i) {
            run(1, 1.0f / 24);
            for (; seen < size_t(platform.outputsMade()) && platform.log(seen).playing; ++seen)
                ASSERT_TRUE(platform.waitForBytes(seen, waitBytes(seen))) << "effect " << seen << " did not play";
        }
    }

    // The installed platform for the test's life: every effect's device logs what it is given.
    luvotest::SoundSinks platform;
};

TEST_F(SoundEffectsTest, MpegAudioDecodesToPcmAndOtherBytesDoNot)
{
    const auto tone = fixture("tone440.mp3");
    ASSERT_FALSE(tone.empty());
    auto clip = scene2d::decodeMpegAudio(tone);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_EQ(clip->channels, 1);
    // 0.3 s of 440 Hz with the coder's padding; a tenth of a second inside it has 88 sign changes.
    ASSERT_GT(clip->pcm.size(), 22050u * 3 / 10);
    EXPECT_LT(clip->pcm.size(), 22050u * 4 / 10);
    int crossings = 0;
    for (size_t i = 2001; i < 2000 + 2205; ++i)
        crossings += (clip->pcm[i - 1] < 0) != (clip->pcm[i] < 0);
    EXPECT_NEAR(crossings, 88, 4);

    // A file cut in half keeps the frames before the cut.
    auto half = scene2d::decodeMpegAudio(std::vector<unsigned char>(tone.begin(), tone.begin() + tone.size() / 2));
    ASSERT_TRUE(half);
    EXPECT_LT(half->pcm.size(), clip->pcm.size());

    const std::vector<std::vector<unsigned char>> notSound = {
        {}, {'I', 'D', '3'}, fixture("two_colours.jpg"), std::vector<unsigned char>(4000, 0xFF)};
    for (const auto& bytes : notSound)
        EXPECT_FALSE(scene2d::decodeMpegAudio(bytes)) << bytes.size() << " bytes";
}

// audio1 then audio2, each with its own file: two devices, each given its whole effect exactly
// once at the file's format, both closed when the scene ends.
TEST_F(SoundEffectsTest, EachSectionPlaysItsEffectOnceAndTheEndClosesThem)
{
    sound("audio1.mp3", "tone440.mp3");
    sound("audio2.mp3", "tone880.mp3");
    const std::vector<uint8_t> expected[] = {pcmBytes(*scene2d::decodeMpegAudio(fixture("tone440.mp3"))),
                                             pcmBytes(*scene2d::decodeMpegAudio(fixture("tone880.mp3")))};
    scene2d::Scene* scene = createSwfScene(samFile().c_str(), 1);
    ASSERT_NE(scene, nullptr);
    auto* layer = static_cast<GiftSWFScene*>(scene->children().at(0));
    Director::instance().runWithScene(scene);
    EXPECT_FALSE(platform.playing()) << "\"mixed\" is silent";
    playOut(layer, [&](size_t i) { return i < 2 ? expected[i].size() : 0; });

    const std::vector<luvotest::SinkLog> logs = platform.logs();
    ASSERT_EQ(logs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(logs[i].rate, 22050);
        EXPECT_EQ(logs[i].channels, 1);
        EXPECT_EQ(logs[i].bits, 16);
        EXPECT_TRUE(logs[i].bytes == expected[i]) << logs[i].bytes.size() << " bytes played of " << expected[i].size();
        EXPECT_TRUE(logs[i].closed);
    }
    stopSwfScene(layer);
    EXPECT_EQ(platform.outputsMade(), 2) << "stopping again plays nothing";
}

// An effect still playing when the scene ends is cut there: its device is closed having taken
// only what it took before the end, and takes nothing afterwards.
TEST_F(SoundEffectsTest, TheEndCutsAnEffectStillPlaying)
{
    platform.takeOnlyBuffers(1);
    sound("audio1.mp3", "tone440.mp3");
    const size_t whole = pcmBytes(*scene2d::decodeMpegAudio(fixture("tone440.mp3"))).size();
    scene2d::Scene* scene = createSwfScene(samFile().c_str(), 1);
    ASSERT_NE(scene, nullptr);
    auto* layer = static_cast<GiftSWFScene*>(scene->children().at(0));
    Director::instance().runWithScene(scene);
    playOut(layer, [](size_t) { return size_t(1); });

    const std::vector<luvotest::SinkLog> logs = platform.logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].closed);
    EXPECT_GT(logs[0].bytes.size(), 0u);
    EXPECT_LT(logs[0].bytes.size(), whole);
}

// A platform over the sinks whose first output takes `firstOpenS` seconds to open (a sound system
// that starts up with its first output): that time is added to `*clockS`, the main thread's time
// the scene's own time leaves out.
class SlowFirstOpen : public IMediaPlatform {
public:
    SlowFirstOpen(luvotest::SoundSinks& sinks, double firstOpenS, double* clockS)
        : sinks_(sinks), firstOpenS_(firstOpenS), clockS_(clockS), previous_(MMediaPlatformInstall(this))
    {}
    ~SlowFirstOpen() override { MMediaPlatformInstall(previous_); }
    IAudioDevice* CreateAudioDevice() override { return new Device(sinks_.CreateAudioDevice(), *this); }
    void* RetainView(void*) override { return nullptr; }
    void ReleaseView(void*) override {}
    void PresentPicture(void*, const uint8_t*, int32_t, int32_t, int32_t) override {}

private:
    class Device : public IAudioDevice {
    public:
        Device(IAudioDevice* sink, SlowFirstOpen& owner) : sink_(sink), owner_(owner) {}
        bool Open(int32_t rate, int32_t channels, int32_t bits) override
        {
            if (!owner_.opened_) {
                owner_.opened_ = true;
                *owner_.clockS_ += owner_.firstOpenS_;
            }
            return sink_->Open(rate, channels, bits);
        }
        int32_t Space() override { return sink_->Space(); }
        int32_t Queued() override { return sink_->Queued(); }
        void Write(const uint8_t* pcm, int32_t bytes) override { sink_->Write(pcm, bytes); }
        void Pause() override { sink_->Pause(); }
        void Resume() override { sink_->Resume(); }
        void Reset() override { sink_->Reset(); }
        void SetVolume(int32_t percent) override { sink_->SetVolume(percent); }
        int32_t Volume() override { return sink_->Volume(); }

    private:
        std::unique_ptr<IAudioDevice> sink_;
        SlowFirstOpen& owner_;
    };

    luvotest::SoundSinks& sinks_;
    double firstOpenS_;
    double* clockS_;
    IMediaPlatform* previous_;
    bool opened_ = false;
};

// The room shows a gift for its duration on the clock from the moment its scene is made, then
// stops it; the scene's own time leaves out the main thread's stalls. A slow first output is
// therefore opened with the scene: opened when its section began, it would use up the gift's time
// and the stop would cut the first effects before they are heard. Each effect here starts with
// its section and plays whole before the stop.
TEST_F(SoundEffectsTest, ASlowFirstOutputDoesNotCutTheEffects)
{
    sound("audio1.mp3", "tone440.mp3");
    sound("audio2.mp3", "tone880.mp3");
    const double clipS = double(scene2d::decodeMpegAudio(fixture("tone440.mp3"))->pcm.size()) / 22050;
    double clockS = 0;
    SlowFirstOpen slow(platform, 2.0, &clockS);
    scene2d::Scene* scene = createSwfScene(samFile().c_str(), 1);
    ASSERT_NE(scene, nullptr);
    auto* layer = static_cast<GiftSWFScene*>(scene->children().at(0));
    const double stopAtS = clockS + layer->duration;
    Director::instance().runWithScene(scene);
    EXPECT_FALSE(platform.playing()) << "\"mixed\" is silent";
    std::vector<double> startedAtS;
    constexpr float kFrameS = 1.0f / 24;
    for (int i = 0; i < 400 && layer->node()->handler().valid && clockS < stopAtS; ++i) {
        run(1, kFrameS);
        clockS += kFrameS;
        while (platform.log(startedAtS.size()).playing)
            startedAtS.push_back(clockS);
    }
    stopSwfScene(layer);
    ASSERT_EQ(startedAtS.size(), 2u) << "effects started before the stop";
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(startedAtS[i] + clipS, stopAtS);
    }
}

// Without an installed platform the effects are still loaded and asked for, and nothing opens.
TEST_F(SoundEffectsTest, NoPlatformNoDevice)
{
    MMediaPlatformInstall(nullptr);
    sound("audio1.mp3", "tone440.mp3");
    SoundEffects::shared().preloadEffect(package.file("gift/audio1.mp3"));
    EXPECT_TRUE(SoundEffects::shared().clip(package.file("gift/audio1.mp3")));
    EXPECT_NE(SoundEffects::shared().playEffect(package.file("gift/audio1.mp3"), false), 0u);
    EXPECT_EQ(SoundEffects::shared().playingCount(), 0u);
    EXPECT_EQ(platform.outputsMade(), 0);
}

TEST_F(SoundEffectsTest, JpegTexturesAreRead)
{
    const auto jpeg = fixture("two_colours.jpg");
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"whole", jpeg, true},
        {"header cut", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 40), false},
        {"only the marker", {0xFF, 0xD8, 0xFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = scene2d::decodeImage(c.bytes);
        ASSERT_EQ(image.has_value(), c.decodes);
        if (!image)
            continue;
        ASSERT_EQ(image->width, 16);
        ASSERT_EQ(image->height, 12);
        auto pixel = [&](int x, int y) { return &image->rgba[size_t(y * 16 + x) * 4]; };
        // Top left the red box, the rest blue, opaque (JPEG colours within its loss).
        EXPECT_NEAR(pixel(1, 1)[0], 0xE0, 24);
        EXPECT_NEAR(pixel(1, 1)[2], 0x20, 24);
        EXPECT_NEAR(pixel(14, 10)[0], 0x20, 24);
        EXPECT_NEAR(pixel(14, 10)[2], 0xE0, 24);
        EXPECT_EQ(pixel(14, 10)[3], 255);
    }

    // A vector animation naming "photo.jpg" keeps the name and draws it.
    package.write("gift/photo.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
    SamFile file;
    file.width = 100 * 20, file.height = 100 * 20;
    file.images = {{"photo.jpg", 16, 12}};
    file.frames.resize(2);
    file.frames[0].adds = {SamAdd::of(1, 0)};
    file.frames[0].label = "mixed";
    const std::string path = package.write("gift/photo.sam", file.bytes());
    scene2d::Scene* scene = createSwfScene(path.c_str(), 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene2d::shownMessages().empty());
    scene2d::Texture2D* texture = scene2d::TextureCache::instance().textureForKey(package.file("gift/photo.jpg"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixelsWide(), 16);
}

} // namespace
