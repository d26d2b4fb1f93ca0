// Reading ".sam" files: header and bounds, images and their matrices, object ids, move flags,
// positions, labels, truncated and malicious files, and the two registries.
#include "tests/giftengine/SamWriter.h"
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimCore.h"
#include "native/src/giftengine/scene/MessageBox.h"

#include <cmath>
#include <filesystem>

using namespace giftengine_test;
using namespace SuperAnim;

namespace {

// Builds small animation files in memory, writes them into a temporary package folder, loads them
// through the real loader and compares the registered definition with values worked out by hand.
// The fixture puts two real images in the package first, so image lookups have something to find.
// A definition stays in the registry under its path until it is unloaded, which is why loops that
// reuse one file name unload between rounds. Two plain tests at the end need no package: they
// check the byte reader and the matrix arithmetic that the loaded values rest on.
class SamFormatTest : public EngineTest {
protected:
    // The base set-up runs first, before anything is written into the package. The pixel sizes, 8
    // × 4 and 2 × 2, are the ones the tests declare for these images.
    void SetUp() override
    {
        EngineTest::SetUp();
        const uint8_t red[4] = {255, 0, 0, 255};
        writePngFile(package, "star.png", makeSolidImage(8, 4, red));
        writePngFile(package, "sub/dot.png", makeSolidImage(2, 2, red));
    }
    // Writes the file into the package and loads it; the definition or null.
    SuperAnimMainDef* load(const SamFile& file, const std::string& name = "gift.sam")
    {
        return loadBytes(file.bytes(), name);
    }
    // The definition comes from a registry lookup by path, not from the load call, so null means
    // either that the load failed or that nothing was registered under that path. Writing the same
    // name again reuses the same path.
    SuperAnimMainDef* loadBytes(const std::vector<uint8_t>& bytes, const std::string& name = "gift.sam")
    {
        const std::string path = package.write(name, bytes);
        return LoadSuperAnimMainDef(path) ? findDefinition(path) : nullptr;
    }
    // The one image gets index 0, the only valid index for an add. The file has no frames yet, and
    // a file without frames is rejected, so callers that want a successful load must add some.
    static SamFile oneImage()
    {
        SamFile file;
        file.images.push_back({"star.png", 8, 4});
        return file;
    }
};

TEST_F(SamFormatTest, HeaderBytesAndBounds)
{
    ByteWriter w;
    // The first four bytes are the magic, 0x2E53414D in little-endian order. Then comes version 1
    // as a 32-bit value, and 0x18 is the 24 frames per second expected below.
    for (uint8_t b : {0x4D, 0x41, 0x53, 0x2E, 0x01, 0x00, 0x00, 0x00, 0x18})
        w.u8(b);
    w.i32(-20).i32(39).i32(10).i32(6400); // x, y, width, height in twentieths
    w.i16(0).i16(1).u8(0);                // no images, one empty frame
    SuperAnimMainDef* def = loadBytes(w.bytes);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->fps, 24);
    EXPECT_EQ(def->x, -1);
    // 39 / 20 is 1.95, and the fraction is dropped rather than rounded. In the same way the width,
    // 10 / 20, becomes 0.
    EXPECT_EQ(def->y, 1);
    EXPECT_EQ(def->width, 0); // truncated after the division
    EXPECT_EQ(def->height, 320);
    EXPECT_EQ(def->startFrame, 0);
    // The end frame is inclusive: one frame gives a range from 0 to 0.
    EXPECT_EQ(def->endFrame, 0);
}

// All cases share one fixture and one file name, so a definition or sprite left behind by one case
// would also show up in the counts of the cases after it.
TEST_F(SamFormatTest, RejectedFilesRegisterNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    SamFile wrongMagic = oneImage();
    wrongMagic.magic = 0x2E53414E;
    wrongMagic.frames.resize(1);
    SamFile wrongVersion = oneImage();
    wrongVersion.version = 2;
    wrongVersion.frames.resize(1);
    SamFile noFrames = oneImage();
    SamFile negativeFrames = oneImage();
    negativeFrames.frameCount = -3;
    // The table holds a single image, so index 1 is the first one past its end.
    SamFile badIndex = oneImage();
    badIndex.frames.push_back({{}, {SamAdd::of(1, 1)}, {}, {}});
    // A missing image alone doesn't reject a file, as the star.jpg entry in a later test shows.
    // The null expected for this path and the next two therefore has to come from where the path
    // leads, not from the file being absent.
    SamFile escaping;
    escaping.images.push_back({"../outside.png", 2, 2});
    escaping.frames.resize(1);
    SamFile absolute;
    absolute.images.push_back({"/etc/passwd", 2, 2});
    absolute.frames.resize(1);
    SamFile backslashEscape;
    // With backslashes read as separators this enters sub, returns to the package and then climbs
    // one level above it.
    backslashEscape.images.push_back({"sub\\..\\..\\outside.png", 2, 2});
    backslashEscape.frames.resize(1);
    // 6 KB declaring 32,767 frames: nine add 2,048 objects, the rest (past the end) copy them.
    SamFile objectFlood = oneImage();
    objectFlood.frameCount = 32767;
    // Ids 0 to 2047 are all the values that fit in 11 bits. A new frame starts at 0, 255, 510 and
    // so on up to 2040, giving eight frames of 255 adds and a ninth of 8. Carrying 2,048 objects
    // through the other 32,758 frames would make about 67 million copies.
    for (int id = 0; id < 2048; ++id) {
        if (id % 255 == 0)
            objectFlood.frames.emplace_back();
        objectFlood.frames.back().adds.push_back(SamAdd::of(id, 0));
    }
    const Case cases[] = {
        {"objects copied past any sane count", objectFlood.bytes()},
        {"wrong magic", wrongMagic.bytes()},
        {"wrong version", wrongVersion.bytes()},
        {"no frames", noFrames.bytes()},
        {"negative frame count", negativeFrames.bytes()},
        {"image index past the table", badIndex.bytes()},
        {"image outside the folder", escaping.bytes()},
        {"absolute image path", absolute.bytes()},
        {"backslash escape", backslashEscape.bytes()},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadBytes(c.bytes), nullptr);
        EXPECT_EQ(definitionCount(), 0u);
        EXPECT_EQ(spriteCount(), 0u);
    }
    // Calls the loader directly, because the helpers would create the file first.
    EXPECT_FALSE(LoadSuperAnimMainDef(package.file("missing.sam")));
}

TEST_F(SamFormatTest, ImageLinkLeadingOutOfThePackageIsRejected)
{
    // The image exists and has its declared size, and its path contains no parent step. Only
    // following the link reveals that it lies outside the package, so a check on the path's text
    // alone would let it through.
    TempFolder outside;
    const uint8_t blue[4] = {0, 0, 255, 255};
    writePngFile(outside, "secret.png", makeSolidImage(2, 2, blue));
    std::filesystem::create_directory_symlink(outside.path(), package.file("link"));
    SamFile file;
    file.images.push_back({"link/secret.png", 2, 2});
    file.frames.resize(1);
    EXPECT_EQ(load(file), nullptr);
}

TEST_F(SamFormatTest, ImagesTheirMatricesAndSprites)
{
    SamFile file;
    // The second and third matrix values arrive with their signs flipped: 1/2 becomes -0.5 at
    // [0][1] and -1/4 becomes 0.25 at [1][0]. The position is in twentieths, so 40 and -60 become
    // 2 and -3.
    file.images.push_back({"star", 8, 4, 2 * kUnit, kUnit / 2, -kUnit / 4, kUnit, 40, -60});
    file.images.push_back({"sub/dot.png", 2, 2});
    file.images.push_back({"star.jpg", 4, 4});
    file.frames.resize(1);
    SuperAnimMainDef* def = load(file);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->images.size(), 3u);

    const SuperAnimImage& star = def->images[0];
    EXPECT_EQ(star.name, "star");
    EXPECT_EQ(star.width, 8);
    EXPECT_EQ(star.height, 4);
    const SuperAnimMatrix3 expected{{{2, -0.5f, 2}, {0.25f, 1, -3}, {0, 0, 1}}};
    EXPECT_EQ(star.transform, expected);
    // "star" has no extension: looked up as star.png, registered under the name as written.
    EXPECT_EQ(star.spriteId, package.file("star"));
    SuperAnimSprite* sprite = findSprite(star.spriteId);
    ASSERT_NE(sprite, nullptr);
    // The quad is centred on the origin with y pointing up: an 8 × 4 image spans -4 to 4 across
    // and 2 down to -2.
    EXPECT_FLOAT_EQ(sprite->quad.tl.x, -4);
    EXPECT_FLOAT_EQ(sprite->quad.tl.y, 2);
    EXPECT_FLOAT_EQ(sprite->quad.br.x, 4);
    EXPECT_FLOAT_EQ(sprite->quad.br.y, -2);
    EXPECT_FLOAT_EQ(sprite->quad.br.u, 1);
    EXPECT_FLOAT_EQ(sprite->quad.br.v, 1);

    EXPECT_EQ(def->images[1].spriteId, package.file("sub/dot.png"));
    // star.jpg keeps its name, and no such texture exists.
    EXPECT_EQ(def->images[2].spriteId, "");
    // A missing texture leaves the sprite id empty and shows a message, but the rest of the file
    // still loads.
    ASSERT_FALSE(scene2d::shownMessages().empty());
    EXPECT_EQ(scene2d::shownMessages().back().text, "star.jpg is missing.");
    EXPECT_EQ(scene2d::shownMessages().back().title, "Error");

    // Unloading the definition must also release the sprites its images registered, so both counts
    // return to zero.
    unloadDefinition(package.file("gift.sam"));
    EXPECT_EQ(definitionCount(), 0u);
    EXPECT_EQ(spriteCount(), 0u);
}

TEST_F(SamFormatTest, ObjectIdsFromAddAndMoveBytes)
{
    SamFile file = oneImage();
    SamFrame frame;
    // An add's id is the low 11 bits of its first two bytes, low byte first: FF 07 is 0x07FF, or
    // 2047, and FF FF loses its upper five bits to give the same id. The second add of 2047
    // therefore makes no new object.
    frame.adds = {{0xFF, 0x07, 0}, {0xFF, 0xFF, 0}, {0xFF, 0x03, 0}, {0x05, 0x00, 0}};
    SamMove move = SamMove::to(0, 1, 1);
    move.idLow = 0xFF;
    // The low two bits of a move's flags are bits 8 and 9 of the id: 3 × 256 + 255 = 1023.
    move.flags = 0x03; // id 1023
    frame.moves = {move};
    file.frames = {frame};
    SuperAnimMainDef* def = load(file);
    ASSERT_NE(def, nullptr);
    const auto& objects = def->frames[0].objects;
    ASSERT_EQ(objects.size(), 3u); // FF 07 and FF FF are both 2047
    EXPECT_EQ(objects[0].objectId, 5);
    EXPECT_EQ(objects[1].objectId, 1023);
    EXPECT_EQ(objects[2].objectId, 2047);
    EXPECT_FLOAT_EQ(objects[1].transform.m[0][2], 1); // the move reached 1023
    EXPECT_EQ(objects[2].color, (SuperAnimColor{255, 255, 255, 255}));
    EXPECT_EQ(objects[0].transform, SuperAnimMatrix3::identity());
}

TEST_F(SamFormatTest, MoveFlagCombinations)
{
    struct Case {
        const char* what;
        SamMove move;
        SuperAnimMatrix3 expected;
        SuperAnimColor color;
    };
    const float c = std::cos(1.5f), s = std::sin(1.5f);
    SamMove matrixAndAngle = SamMove::to(1, 2, 3);
    // Sets 0x10 for the matrix and 0x40 for the angle. The bits are or-ed in because the flags
    // byte also carries part of the object id.
    matrixAndAngle.flags |= 0x50;
    matrixAndAngle.matrix[0] = 2 * kMoveUnit, matrixAndAngle.matrix[1] = kMoveUnit / 2;
    matrixAndAngle.matrix[2] = -kMoveUnit, matrixAndAngle.matrix[3] = 3 * kMoveUnit;
    matrixAndAngle.angle = 1500; // written only if the reader wrongly expects it
    SamMove angle = SamMove::to(1, 2, 3);
    angle.flags |= 0x40;
    // Angles are stored in thousandths of a radian, so 1500 is the 1.5 used for the cosine and
    // sine above.
    angle.angle = 1500;
    SamMove shortNegative = SamMove::to(1, 0, 0);
    shortNegative.x = -40, shortNegative.y = 60;
    SamMove longPosition = SamMove::to(1, 0, 0);
    // This flag selects 32-bit coordinates. Neither value fits in 16 bits, and dividing by 20
    // gives 5000 and -100000.
    longPosition.flags |= 0x08;
    longPosition.x = 100000, longPosition.y = -2000000;
    SamMove coloured = SamMove::to(1, 1, 1);
    coloured.color(10, 20, 30, 40);
    const Case cases[] = {
        {"matrix wins over angle", matrixAndAngle, {{{2, -0.5f, 2}, {1, 3, 3}, {0, 0, 1}}}, {255, 255, 255, 255}},
        {"angle", angle, {{{c, s, 2}, {-s, c, 3}, {0, 0, 1}}}, {255, 255, 255, 255}},
        {"16-bit position", shortNegative, {{{1, 0, -2}, {0, 1, 3}, {0, 0, 1}}}, {255, 255, 255, 255}},
        {"32-bit position", longPosition, {{{1, 0, 5000}, {0, 1, -100000}, {0, 0, 1}}}, {255, 255, 255, 255}},
        {"colour", coloured, {{{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}}, {10, 20, 30, 40}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SamFile file = oneImage();
        // A second move after the one under test proves the reader consumed exactly its bytes.
        file.frames = {{{}, {SamAdd::of(1, 0), SamAdd::of(2, 0)}, {k.move, SamMove::to(2, 7, 9)}, {}}};
        SuperAnimMainDef* def = load(file);
        ASSERT_NE(def, nullptr);
        const auto& objects = def->frames[0].objects;
        ASSERT_EQ(objects.size(), 2u);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(objects[0].transform.m[i][j], k.expected.m[i][j], 1e-5);
        EXPECT_EQ(objects[0].color, k.color);
        EXPECT_FLOAT_EQ(objects[1].transform.m[0][2], 7);
        EXPECT_FLOAT_EQ(objects[1].transform.m[1][2], 9);
        // Every case writes to the same path, so the old definition has to go before the next
        // load; otherwise the lookup could return the previous case's result.
        unloadDefinition(package.file("gift.sam"));
    }
}

TEST_F(SamFormatTest, DisplayListAcrossFrames)
{
    SamFile file;
    file.images = {{"star.png", 8, 4}, {"sub/dot.png", 2, 2}};
    SamMove colouredMove = SamMove::to(3, 4, 5);
    colouredMove.color(1, 2, 3, 4);
    // Each frame lists removals, adds, moves and a label, in that order, and starts from the
    // objects left by the frame before. The removal of 42 in the third frame names an object that
    // was never added and must change nothing.
    file.frames = {
        {{}, {SamAdd::of(9, 0), SamAdd::of(3, 0)}, {colouredMove}, {}},
        // A move for an object not on the list is skipped whole; the next move still applies.
        {{}, {}, {SamMove::to(77, 1, 1).color(9, 9, 9, 9), SamMove::to(9, 6, 6)}, {}},
        // Adding an existing id keeps its place, takes the new image and turns white again.
        {{42}, {SamAdd::of(3, 1)}, {}, {}},
        {{9}, {}, {}, {}},
    };
    SuperAnimMainDef* def = load(file);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->frames.size(), 4u);
    ASSERT_EQ(def->frames[0].objects.size(), 2u);
    EXPECT_EQ(def->frames[0].objects[0].objectId, 3); // ascending ids
    EXPECT_EQ(def->frames[0].objects[0].color, (SuperAnimColor{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(def->frames[1].objects[1].transform.m[0][2], 6);
    const SuperAnimObject& readded = def->frames[2].objects[0];
    EXPECT_EQ(readded.imageIndex, 1);
    // Frame 2 has no move for object 3, so this 4 is the x set in frame 0, carried through the
    // re-add.
    EXPECT_FLOAT_EQ(readded.transform.m[0][2], 4);
    EXPECT_EQ(readded.color, (SuperAnimColor{255, 255, 255, 255}));
    ASSERT_EQ(def->frames[3].objects.size(), 1u);
    EXPECT_EQ(def->frames[3].objects[0].objectId, 3);
}

TEST_F(SamFormatTest, LabelSpans)
{
    SamFile file = oneImage();
    file.frames.resize(50);
    file.frames[0].label = "mixed";
    file.frames[30].label = "audio1";
    SuperAnimMainDef* def = load(file);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->labels.size(), 2u);
    EXPECT_EQ(def->labels[0].name, "mixed");
    EXPECT_EQ(def->labels[0].startFrame, 0);
    // A label runs to the frame before the next label, here 30 - 1, and the last one runs to the
    // final frame, 49.
    EXPECT_EQ(def->labels[0].endFrame, 29);
    EXPECT_EQ(def->labels[1].name, "audio1");
    EXPECT_EQ(def->labels[1].startFrame, 30);
    EXPECT_EQ(def->labels[1].endFrame, 49);

    SamFile unlabelled = oneImage();
    unlabelled.frames.resize(3);
    def = load(unlabelled, "plain.sam");
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->labels.empty());
}

TEST_F(SamFormatTest, TruncatedFilesReadZerosAndNeverOverrun)
{
    SamFile file = oneImage();
    file.frames.resize(6);
    file.frames[0] = {{}, {SamAdd::of(1, 0)}, {SamMove::to(1, 3, 4).color(1, 2, 3, 4)}, std::string("mixed")};
    file.frames[3].moves = {SamMove::to(1, 8, 8)};
    const std::vector<uint8_t> whole = file.bytes();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        SuperAnimMainDef* def = loadBytes({whole.begin(), whole.begin() + long(cut)});
        // Null is a valid outcome for short cuts: when the frame count itself is cut off it reads
        // as zero, and a file without frames is rejected.
        if (def) {
            // Past the frame count the missing frames read as empty flags.
            EXPECT_EQ(def->frames.size(), 6u);
            // The whole file has a single add, so the list holds one object at most, and none when
            // the cut removes that add.
            EXPECT_LE(def->frames.back().objects.size(), 1u);
        }
        unloadDefinition(package.file("gift.sam"));
    }
    // Cut inside the first frame's move: the frame count is known, the rest reads as zeros.
    const size_t frameStart = whole.size() - 6;
    SuperAnimMainDef* def = loadBytes({whole.begin(), whole.begin() + long(frameStart)});
    ASSERT_NE(def, nullptr);
    // Object 1 was added in frame 0, before the cut. The zero flags read for later frames change
    // nothing, so it is carried through to the last one.
    EXPECT_EQ(def->frames[5].objects.size(), 1u);
}

TEST(BufferReaderTest, ReadsLittleEndianAndZerosPastTheEnd)
{
    // In order: a 32-bit value, the short -2, a string with its 16-bit length of 2, and one last
    // byte. That makes 11 bytes, hence the 88 bits expected at the end.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x02, 0x00, 'o', 'k', 0xAB};
    BufferReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.readInt32(), 0x12345678);
    EXPECT_EQ(reader.readShort(), -2);
    EXPECT_EQ(reader.readString(), "ok");
    EXPECT_EQ(reader.readByte(), 0xAB);
    EXPECT_EQ(reader.bitPosition(), 88u);
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.readInt32(), 0);
    EXPECT_EQ(reader.bitPosition(), 88u); // nothing more was consumed

    // The length reads as -1. A negative length gives an empty string and consumes only its own
    // two bytes, so the next read finds 'x'.
    const unsigned char negative[] = {0xFF, 0xFF, 'x'};
    BufferReader strings(negative, sizeof negative);
    EXPECT_EQ(strings.readString(), "");
    EXPECT_EQ(strings.readByte(), 'x');
}

TEST(SuperAnimMatrixTest, ProductsAndAffineProduct)
{
    const SuperAnimMatrix3 a{{{1, 2, 3}, {4, 5, 6}, {0, 0, 1}}};
    const SuperAnimMatrix3 b{{{0, 1, 7}, {1, 0, 8}, {0, 0, 1}}};
    // The last column shows the translation at work: 1 × 7 + 2 × 8 + 3 = 26 and 4 × 7 + 5 × 8 + 6
    // = 74. Both inputs have 0 0 1 as their bottom row, so the full and the affine product must
    // agree.
    const SuperAnimMatrix3 expected{{{2, 1, 26}, {5, 4, 74}, {0, 0, 1}}};
    EXPECT_EQ(a * b, expected);
    EXPECT_EQ(a.affineProduct(b), expected);
    EXPECT_EQ(SuperAnimMatrix3::identity() * a, a);
}

} // namespace
