// Gift engine benchmark: every gift scene at 640 × 1136, (1) through the GLES2 back end with the
// GPU finished every frame (frames per second), (2) through a renderer that discards, which
// leaves the engine's own CPU time per frame (updates, actions, vertex building), and (3) the
// recorded draw calls replayed straight into GLES2, the renderer's share alone.
//
// No other 2D engine is available on this machine to time side by side; the replay is the
// floor the engine's overhead is measured against.
//
// giftengine [--frames N]   (default 240 frames = 10 s of animation at 24 fps)
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftParticleScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSWFScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSequenceScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimCore.h"
#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/GlesRenderer.h"
#include "native/src/giftengine/scene/Image.h"
#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/RecordingRenderer.h"
#include "native/src/giftengine/scene/Texture.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace scene2d;

namespace {

// One size serves the GLES2 context, the director's design resolution and the replay's beginFrame,
// so the passes being compared draw at the same dimensions.
constexpr int kWidth = 640, kHeight = 1136;
// Handed to every mainLoop call in place of measured time, so the animation advances equally
// however fast the machine runs.
constexpr float kStep = 1.0f / 24;
// Long enough that the vector scenes still play on the last frame measured (300 frames).
constexpr int kSamFrames = 320;

// Counts vertices and draws nothing. beginFrame does not reset the count, so it runs over the
// whole pass, untimed first frame included; measure() divides by frames + 1 for that reason.
class DiscardingRenderer : public IRenderer {
public:
    void beginFrame(Size) override {}
    void drawQuads(const Texture2D*, const Quad*, size_t count, BlendFunc) override { vertices += count * 4; }
    void drawTriangles(const Texture2D*, const Vertex*, size_t n, BlendFunc) override { vertices += n; }
    void drawTriangleStrip(const Texture2D*, const Vertex*, size_t n, BlendFunc) override { vertices += n; }
    void endFrame() override {}
    size_t vertices = 0;
};

// CPU time of the calling thread only: time spent waiting or preempted is left out, and so is work
// done on other threads. Only differences between two calls mean anything.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Monotonic elapsed time, which unlike threadSeconds() includes the waits for the GPU in finish().
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- generated assets -------------------------------------------------------------------

void put16(std::vector<uint8_t>& b, int v)
{
    b.push_back(uint8_t(v & 0xff)), b.push_back(uint8_t((v >> 8) & 0xff));
}
// Low byte first, like put16: 640 * 20 = 12800 = 0x3200 is written as 00 32 00 00.
void put32(std::vector<uint8_t>& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// A 16-bit byte count, then the bytes without a terminator; the count holds lengths up to 65535.
void putString(std::vector<uint8_t>& b, const std::string& s)
{
    put16(b, int(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// A filled circle with a one-pixel soft edge. Alpha is the radius minus the pixel's distance from
// the centre, clamped to 0..1: at size 48 a pixel 23.5 away gets 0.5, stored as 127. The colour is
// not multiplied by alpha, so even fully transparent corners carry it.
Image disc(int size, uint8_t r, uint8_t g, uint8_t b)
{
    Image image{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Adding 0.5 measures from the pixel's centre, which keeps the disc symmetric.
            const float d = std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f);
            uint8_t* p = &image.rgba[(size_t(y) * size + x) * 4];
            p[0] = r, p[1] = g, p[2] = b, p[3] = uint8_t(255 * std::clamp(size / 2.0f - d, 0.0f, 1.0f));
        }
    return image;
}

void writeText(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is flushed before
    // anything reads it.
    std::ofstream(path) << text;
}

// A ".sam" file of `objects` discs circling, up to 255 of them moving each frame.
std::vector<uint8_t> samFile(int objects)
{
    // Writes a header, a table of two images, then kSamFrames frames. Each frame holds a flag
    // byte, optional additions, the moves and, on the first frame, a label. With 300 objects,
    // frame 0 adds ids 0 to 254, frame 1 adds 255 to 299, and later frames add none.
    std::vector<uint8_t> b;
    put32(b, 0x2E53414D), put32(b, 1), b.push_back(24);
    // Sizes here and positions in the moves carry the same factor of 20.
    put32(b, 0), put32(b, 0), put32(b, 640 * 20), put32(b, 900 * 20);
    put16(b, 2);
    // These names have to match the PNG files beside the .sam file and the frame keys in sam2's
    // sheet plist.
    for (const char* name : {"a.png", "b.png"}) {
        putString(b, name), put16(b, 64), put16(b, 64);
        put32(b, 1310720), put32(b, 0), put32(b, 0), put32(b, 1310720), put16(b, 0), put16(b, 0);
    }
    put16(b, kSamFrames);
    for (int f = 0; f < kSamFrames; ++f) {
        // The bits announce which blocks follow: 2 for additions, 4 for moves, 8 for the label. A
        // bit set without its block, or a block without its bit, would put a reader out of step
        // with the bytes.
        int flags = 4 | (f == 0 ? 8 : 0);
        // The count is stored in one byte, hence at most 255 per frame. Once all objects are in,
        // the value is zero or negative and the block is left out.
        const int adding = std::min(255, objects - f * 255);
        if (adding > 0)
            flags |= 2;
        b.push_back(uint8_t(flags));
        if (adding > 0) {
            b.push_back(uint8_t(adding));
            for (int i = 0; i < adding; ++i) {
                const int id = f * 255 + i;
                b.push_back(uint8_t(id & 0xff)), b.push_back(uint8_t(id >> 8)), b.push_back(uint8_t(id % 2));
            }
        }
        // Includes the objects added in this very frame, so a move never names an id that has not
        // been added yet.
        const int present = std::min(objects, (f + 1) * 255);
        const int moves = std::min(present, 255);
        b.push_back(uint8_t(moves));
        for (int i = 0; i < moves; ++i) {
            // Steps of 7 visit distinct ids as long as 7 does not divide `present`, which holds
            // for the 255 and 300 that occur here. With 300 present, 45 objects rest in each
            // frame, and f * 37 shifts which ones.
            const int id = (f * 37 + i * 7) % present;
            const float a = float(f) / 96 * 6.2832f + float(id); // a turn every 4 s
            // The id's low byte, then its bits 8 and 9 in the bottom of the flag byte: id 299
            // gives 0x2B and 0x61. Ids above 1023 would not fit.
            b.push_back(uint8_t(id & 0xff)), b.push_back(uint8_t(0x40 | 0x20 | ((id >> 8) & 3)));
            put16(b, (f * 60 + id) % 6283);
            // x stays within 38 to 538 and y within 40 to 800; times 20 that is at most 16000,
            // inside a signed 16-bit value.
            put16(b, int((288 + 250 * std::cos(a)) * 20)), put16(b, int((420 + 380 * std::sin(a * 1.3f)) * 20));
            b.push_back(255), b.push_back(255), b.push_back(255), b.push_back(uint8_t(128 + (id * 13) % 128));
        }
        if (f == 0)
            putString(b, "mixed");
    }
    return b;
}

// Each array is x, y, width, height. The source size repeats the frame size and the offset is
// zero, so frames count as untrimmed. Names go in unescaped and an entry is cut at 399 characters,
// so keep them short and free of XML special characters.
std::string sheetPlist(const std::vector<std::pair<std::string, std::array<int, 4>>>& frames,
                       const std::string& texture)
{
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (auto& [name, r] : frames) {
        char entry[400];
        std::snprintf(
            entry, sizeof entry,
            "<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string><key>offset</key>"
            "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{%d,%d}</string></dict>",
            name.c_str(), r[0], r[1], r[2], r[3], r[2], r[3]);
        text += entry;
    }
    return text +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>" +
           texture + "</string></dict></dict></plist>";
}

// Writes every input file in its constructor and keeps the paths the scenes are built from. It
// does not delete the folder; main does that at the end.
struct Assets {
    fs::path root;
    std::string icon, sequence, samSeparate, samSheet;

    explicit Assets(const fs::path& folder) : root(folder)
    {
        fs::create_directories(root / "seq"), fs::create_directories(root / "sam1"),
            fs::create_directories(root / "sam2");
        icon = (root / "icon.png").string();
        writePng(icon, disc(48, 255, 120, 40));

        // A 4 by 4 grid of 128-pixel cells holding 120-pixel discs, which leaves transparent gaps
        // between neighbours. Frame 5 lands at (128, 128).
        Image sheet{512, 512, std::vector<uint8_t>(512 * 512 * 4, 0)};
        std::vector<std::pair<std::string, std::array<int, 4>>> frames;
        std::string xml = "<root><plist>sheet.plist</plist><animation><name>untitle0</name><delay>0.0833</delay>";
        for (int i = 0; i < 16; ++i) {
            const Image d = disc(120, uint8_t(i * 15), 200, uint8_t(255 - i * 15));
            const int x0 = (i % 4) * 128, y0 = (i / 4) * 128;
            // Copied row by row because the sheet's rows are 512 pixels wide and the disc's 120.
            for (int y = 0; y < 120; ++y)
                std::memcpy(&sheet.rgba[(size_t(y0 + y) * 512 + x0) * 4], &d.rgba[size_t(y) * 120 * 4], 120 * 4);
            frames.push_back({"f" + std::to_string(i), {x0, y0, 120, 120}});
            xml += "<spriteFrame>f" + std::to_string(i) + "</spriteFrame>";
        }
        writePng((root / "seq/sheet.png").string(), sheet);
        writeText(root / "seq/sheet.plist", sheetPlist(frames, "sheet.png"));
        writeText(root / "seq/anim.xml", xml + "</animation></root>");
        sequence = (root / "seq/anim.xml").string();

        std::string points = "<shape><points leftWidth=\"0\">";
        // 999 / 10 gives 99 points. Dividing by 99 below stops one step short of a full turn, so
        // the first point is not repeated; the curve is a figure of eight.
        for (int i = 0; i < 999 / 10; ++i) {
            const double t = 2 * M_PI * i / 99;
            points += "<point x=\"" + std::to_string(int(402 + 190 * std::sin(2 * t))) + "\" y=\"" +
                      std::to_string(int(250 + 200 * std::sin(t))) + "\"/>";
        }
        writeText(root / "x.xml", points + "</points></shape>");

        // Both folders get identical animation bytes and images; sam2 additionally gets a sheet,
        // so the two vector scenes differ only in that.
        const std::vector<uint8_t> sam = samFile(300);
        for (const char* folder : {"sam1", "sam2"}) {
            writePng((root / folder / "a.png").string(), disc(64, 40, 220, 255));
            writePng((root / folder / "b.png").string(), disc(64, 200, 80, 255));
            std::ofstream(root / folder / "gift.sam", std::ios::binary)
                .write(reinterpret_cast<const char*>(sam.data()), std::streamsize(sam.size()));
        }
        // Two 64-pixel discs with an 8-pixel gap: 64 + 8 + 64 = 136, the second starting at x =
        // 72.
        Image pair{136, 64, std::vector<uint8_t>(136 * 64 * 4, 0)};
        const Image a = disc(64, 40, 220, 255), b = disc(64, 200, 80, 255);
        for (int y = 0; y < 64; ++y) {
            std::memcpy(&pair.rgba[size_t(y) * 136 * 4], &a.rgba[size_t(y) * 64 * 4], 64 * 4);
            std::memcpy(&pair.rgba[(size_t(y) * 136 + 72) * 4], &b.rgba[size_t(y) * 64 * 4], 64 * 4);
        }
        writePng((root / "sam2/gift.png").string(), pair);
        writeText(root / "sam2/gift.plist",
                  sheetPlist({{"a.png", {0, 0, 64, 64}}, {"b.png", {72, 0, 64, 64}}}, "gift.png"));
        samSeparate = (root / "sam1/gift.sam").string();
        samSheet = (root / "sam2/gift.sam").string();
    }
};

// ---- one scene, three ways --------------------------------------------------------------

struct Figures {
    double fps = 0, engineMsPerFrame = 0, replayMsPerFrame = 0, verticesPerFrame = 0;
};

// Brings the director to the same starting state before each pass. The fixed seed gives the passes
// the same random sequence, without which their frames would not be comparable.
void prepare(IRenderer* renderer)
{
    Director& director = Director::instance();
    director.purge();
    SuperAnim::unloadDefinition("");
    director.setContentScaleFactor(1);
    director.setDesignResolutionSize({float(kWidth), float(kHeight)});
    director.setAnimationInterval(1.0 / 24);
    director.setRenderer(renderer);
    randomSource().seed(1);
}

// Runs three passes, each on a scene freshly built by makeScene. `frames` must be at least 1,
// since it is a divisor; main checks that. On return the director still points at `gles`.
Figures measure(const std::function<Scene*()>& makeScene, GlesRenderer& gles, int frames)
{
    Figures figures;
    Director& director = Director::instance();

    // Engine alone: same frames, vertices built and thrown away.
    DiscardingRenderer discard;
    prepare(&discard);
    director.runWithScene(makeScene());
    // One frame runs before the clock starts, so first-frame setup is not charged to the average.
    director.mainLoop(kStep);
    const double cpuStart = threadSeconds();
    for (int i = 0; i < frames; ++i)
        director.mainLoop(kStep);
    figures.engineMsPerFrame = (threadSeconds() - cpuStart) * 1000 / frames;
    figures.verticesPerFrame = double(discard.vertices) / (frames + 1);

    // Engine and GLES2, the GPU finished every frame as a display would need it.
    prepare(&gles);
    director.runWithScene(makeScene());
    director.mainLoop(kStep);
    // Waits out the first frame's GPU work, which would otherwise fall inside the timed span.
    gles.finish();
    const double wallStart = wallSeconds();
    for (int i = 0; i < frames; ++i) {
        director.mainLoop(kStep);
        gles.finish();
    }
    figures.fps = frames / (wallSeconds() - wallStart);

    // The renderer alone: the frames recorded once, then replayed into GLES2 while the scene
    // (and so every texture) is still alive.
    RecordingRenderer recorder;
    prepare(&recorder);
    director.runWithScene(makeScene());
    std::vector<std::vector<RecordingRenderer::DrawCall>> recorded;
    // Records frames + 1 frames, the first one included, so the replay average is taken over
    // recorded.size().
    for (int i = 0; i <= frames; ++i) {
        director.mainLoop(kStep);
        recorded.push_back(recorder.calls());
    }
    // Changes only the renderer. Going through prepare() would purge the director while the
    // recorded calls still point at the scene's textures.
    director.setRenderer(&gles);
    const double replayStart = wallSeconds();
    for (const auto& calls : recorded) {
        gles.beginFrame({float(kWidth), float(kHeight)});
        for (const auto& call : calls) {
            switch (call.primitive) {
            case RecordingRenderer::Primitive::Quads:
                // The recorder keeps quads as a flat vertex list, four to a quad, so the count is
                // divided by 4.
                gles.drawQuads(call.texture, reinterpret_cast<const Quad*>(call.vertices.data()),
                               call.vertices.size() / 4, call.blend);
                break;
            case RecordingRenderer::Primitive::Triangles:
                gles.drawTriangles(call.texture, call.vertices.data(), call.vertices.size(), call.blend);
                break;
            case RecordingRenderer::Primitive::TriangleStrip:
                gles.drawTriangleStrip(call.texture, call.vertices.data(), call.vertices.size(), call.blend);
                break;
            }
        }
        gles.endFrame();
        gles.finish();
    }
    figures.replayMsPerFrame = (wallSeconds() - replayStart) * 1000 / double(recorded.size());
    director.purge();
    SuperAnim::unloadDefinition("");
    return figures;
}

// Returns the exit status for main: 0 when help was asked for, 2 after a bad command line.
int usage(const char* program, FILE* to)
{
    std::fprintf(to,
                 "usage: %s [--frames N]\n"
                 "  times every gift scene at %dx%d: frames per second through GLES2, the engine's own\n"
                 "  time per frame, and the recorded draw calls replayed into GLES2\n"
                 "  --frames N   frames of 1/24 s to time per scene (default 240)\n",
                 program, kWidth, kHeight);
    return to == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 240;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(argv[0], stdout);
        char* end = nullptr;
        // `end` stays null for an unknown option or a missing value, which the next test rejects.
        // It also rejects trailing characters such as "12x", and an empty value because that
        // parses as 0.
        const long n = arg == "--frames" && i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 0;
        if (!end || *end || n < 1 || n > 100000)
            return usage(argv[0], stderr);
        frames = int(n);
    }
    std::string error;
    // Created before the assets, so a machine without GLES2 exits with no temporary folder left
    // behind.
    auto gles = GlesRenderer::create(kWidth, kHeight, &error);
    if (!gles) {
        std::fprintf(stderr, "no GLES2 context: %s\n", error.c_str());
        return 1;
    }
    // The process id keeps simultaneous runs out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("giftengine-bench-" + std::to_string(::getpid()));
    Assets assets(folder);
    FileUtils::instance().setSearchPaths({folder.string()});

    std::printf("gift engine at %dx%d, %d frames of 1/24 s; GLES2 through %s on %s\n", kWidth, kHeight, frames,
                gles->platform().c_str(), gles->glRenderer().c_str());
    std::printf("%-26s %8s %14s %16s %12s %9s\n", "scene", "fps", "engine us/f", "GL replay ms/f", "vertices/f",
                "engine %");
    // The lambdas capture `assets` by reference and pass pointers into its strings, so it must
    // outlive the loop below.
    const std::pair<const char*, std::function<Scene*()>> scenes[] = {
        {"particles (600 max)", [&] { return createParticleScene(assets.icon.c_str(), 1); }},
        {"frame sequence", [&] { return createSequenceScene(assets.sequence.c_str(), 1); }},
        {"shape 999 (99 copies)", [&] { return createShapeScene(assets.icon.c_str(), 999, nullptr); }},
        {"vector 300 obj, images", [&] { return createSwfScene(assets.samSeparate.c_str(), 1); }},
        {"vector 300 obj, sheet", [&] { return createSwfScene(assets.samSheet.c_str(), 1); }},
    };
    for (const auto& [name, make] : scenes) {
        const Figures f = measure(make, *gles, frames);
        // The last column is the engine's CPU time as a share of a whole GLES2 frame: 0.05 ms at
        // 400 fps, a 2.5 ms frame, prints 2.00%.
        std::printf("%-26s %8.1f %14.1f %16.3f %12.0f %8.2f%%\n", name, f.fps, f.engineMsPerFrame * 1000,
                    f.replayMsPerFrame, f.verticesPerFrame, 100.0 * f.engineMsPerFrame * f.fps / 1000);
    }
    SuperAnim::unloadSprite("");
    // The director holds a plain pointer to the renderer, so it is cleared before the renderer is
    // destroyed.
    Director::instance().setRenderer(nullptr);
    gles.reset();
    fs::remove_all(folder);
    return 0;
}
