/*
 * Parses binary animation files into one display list per frame, keeps the results and their
 * textured quads in two process-wide registries, and plays them through small handlers.
 * openHandler loads a file on first request, startSection jumps to a labelled range, and
 * advanceFrame moves time on. For drawing, BeginIterateAnimObjDrawInfo comes first, then
 * IterateAnimObjDrawInfo is called until it returns false. Handlers name their definition by path
 * and look it up again, so after an unload they find nothing instead of a stale pointer. None of
 * the shared state is locked, so calls belong on one thread.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimCore.h"

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/MessageBox.h"
#include "native/src/giftengine/scene/SpriteFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace SuperAnim {

using scene2d::FileUtils;

namespace {

constexpr uint32_t kMagic = 0x2E53414D;
constexpr uint32_t kVersion = 1;

// Every frame holds a copy of the display list, and frames past the end of a cut file read as
// empty, so a small file can ask for billions of objects. The copies are bounded by the file's
// size and by a fixed ceiling (about 50 MB of objects).
constexpr size_t kMaxPlacements = size_t(1) << 20;
constexpr size_t kPlacementsPerByte = 256;

// The parts of a frame are stored in the order of these bits: removals, additions, moves, label.
// readDefinition has to read them in that order.
enum FrameFlags : uint8_t { kRemoves = 1, kAdds = 2, kMoves = 4, kLabel = 8 };
enum MoveFlags : uint8_t { kLongPosition = 0x08, kMatrix = 0x10, kColor = 0x20, kRotation = 0x40 };

using DefinitionRegistry = std::map<std::string, std::unique_ptr<SuperAnimMainDef>>;
using SpriteRegistry = std::map<std::string, std::unique_ptr<SuperAnimSprite>>;

// Both registries exist only while something is loaded.
std::unique_ptr<DefinitionRegistry>& definitionRegistry()
{
    static std::unique_ptr<DefinitionRegistry> registry;
    return registry;
}

std::unique_ptr<SpriteRegistry>& spriteRegistry()
{
    static std::unique_ptr<SpriteRegistry> registry;
    return registry;
}

// The draw-info iteration is process-wide: one node draws at a time.
struct Iteration {
    // Index of the next object in the current frame's list. It also sets the draw order, since
    // objects come out as they are stored.
    size_t counter = 0;
    bool started = false;
} iteration;

void eraseSprite(const std::string& spriteId)
{
    if (auto& registry = spriteRegistry())
        registry->erase(spriteId);
}

} // namespace

SuperAnimMatrix3 SuperAnimMatrix3::operator*(const SuperAnimMatrix3& o) const
{
    SuperAnimMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

// Leaves out the terms that vanish when both bottom rows are 0, 0, 1. For such matrices it equals
// operator*; for others the results differ.
SuperAnimMatrix3 SuperAnimMatrix3::affineProduct(const SuperAnimMatrix3& o) const
{
    SuperAnimMatrix3 r;
    for (int i = 0; i < 2; ++i) {
        r.m[i][0] = m[i][0] * o.m[0][0] + m[i][1] * o.m[1][0];
        r.m[i][1] = m[i][0] * o.m[0][1] + m[i][1] * o.m[1][1];
        r.m[i][2] = m[i][0] * o.m[0][2] + m[i][1] * o.m[1][2] + m[i][2];
    }
    r.m[2][0] = 0, r.m[2][1] = 0, r.m[2][2] = 1;
    return r;
}

uint8_t BufferReader::readByte()
{
    // Reading past the end gives 0 and does not move the position, so a cut file yields zeros from
    // there on instead of an error. Callers must therefore refuse bad values themselves, as the
    // frame count check does.
    if (bitPosition_ + 8 > data_.size() * 8)
        return 0;
    const size_t index = bitPosition_ / 8;
    // With a nonzero shift the eight bits straddle two bytes. The check above has already shown
    // that they all exist, so index + 1 stays in range.
    const unsigned shift = unsigned(bitPosition_ % 8);
    uint8_t value = data_[index];
    // Bits run from the least significant end, so an unaligned byte takes the rest of this
    // byte and the start of the next.
    if (shift != 0)
        value = uint8_t((data_[index] >> shift) | (data_[index + 1] << (8 - shift)));
    bitPosition_ += 8;
    return value;
}

int16_t BufferReader::readShort()
{
    // Low byte first: 0x34 then 0x12 gives 0x1234, and 0xFF twice gives -1. Separate statements
    // fix the order of the two reads, which a single expression would not.
    const uint16_t low = readByte();
    const uint16_t high = readByte();
    return int16_t(uint16_t(low | (high << 8)));
}

int32_t BufferReader::readInt32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(readByte()) << (8 * i);
    return int32_t(value);
}

std::string BufferReader::readString()
{
    // The length is signed, so a negative one gives an empty string just like zero, and a string
    // holds at most 32767 bytes.
    const int16_t length = readShort();
    std::string text;
    if (length <= 0)
        return text;
    text.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
        text.push_back(char(readByte()));
    return text;
}

// Makes the quad for one image and returns its registry key, or "" when no texture is found. The
// key is the path as passed in, even when ".png" is added for the lookup, so findSprite must be
// given the same spelling.
std::string loadSprite(const std::string& imagePath)
{
    auto& registry = spriteRegistry();
    if (!registry)
        registry = std::make_unique<SpriteRegistry>();
    // A second request for the same path shares the existing sprite. There is no use count.
    if (registry->count(imagePath))
        return imagePath;

    std::string path = imagePath;
    std::string fileName = FileUtils::fileNameOf(path);
    if (fileName.find('.') == std::string::npos) {
        path += ".png";
        fileName += ".png";
    }
    scene2d::Texture2D* texture = nullptr;
    scene2d::Rect rect;
    // A sprite-sheet frame is looked up by bare file name and wins over a separate image file, so
    // a cached frame of the same name hides the file in the folder.
    if (scene2d::SpriteFrame* frame = scene2d::SpriteFrameCache::instance().spriteFrameByName(fileName)) {
        texture = frame->texture();
        rect = frame->rect();
    } else if ((texture = scene2d::TextureCache::instance().addImage(path))) {
        rect = {{0, 0}, texture->contentSize()};
    }
    if (!texture) {
        scene2d::messageBox(fileName + " is missing.", "Error");
        return "";
    }

    // Rectangles come in points and textures are measured in pixels. At factor 2, a rectangle 100
    // points wide at x 50 covers pixels 100 to 300; in a texture 400 pixels wide that gives left
    // 0.25 and right 0.75, with the quad's corners at -100 and 100.
    const float c = scene2d::Director::instance().contentScaleFactor();
    const float w = rect.size.width * c, h = rect.size.height * c;
    const float rx = rect.origin.x * c, ry = rect.origin.y * c;
    const float tw = float(texture->pixelsWide()), th = float(texture->pixelsHigh());
    const float left = rx / tw, right = (rx + w) / tw, top = ry / th, bottom = (ry + h) / th;
    const scene2d::Color4B white{255, 255, 255, 255};
    auto sprite = std::make_unique<SuperAnimSprite>();
    sprite->texture = texture;
    sprite->quad.tl = {-w / 2, h / 2, 0, white, left, top};
    sprite->quad.bl = {-w / 2, -h / 2, 0, white, left, bottom};
    sprite->quad.tr = {w / 2, h / 2, 0, white, right, top};
    sprite->quad.br = {w / 2, -h / 2, 0, white, right, bottom};
    (*registry)[imagePath] = std::move(sprite);
    return imagePath;
}

SuperAnimSprite* findSprite(const std::string& spriteId)
{
    auto& registry = spriteRegistry();
    if (!registry)
        return nullptr;
    auto found = registry->find(spriteId);
    return found == registry->end() ? nullptr : found->second.get();
}

size_t spriteCount()
{
    return spriteRegistry() ? spriteRegistry()->size() : 0;
}

void unloadSprite(const std::string& spriteId)
{
    // Textures go with their sprites (the RefPtr releases them); then the registry itself.
    eraseSprite(spriteId);
    spriteRegistry().reset();
}

namespace {

// The image table: each image's sprite, loaded from the package's folder.
bool readImages(BufferReader& reader, const std::string& folder, SuperAnimMainDef& def,
                std::vector<std::string>& loadedSprites)
{
    // A negative count skips the loop and leaves the table empty, after which any added object is
    // refused for its index.
    const int imageCount = reader.readShort();
    for (int i = 0; i < imageCount; ++i) {
        SuperAnimImage image;
        image.name = reader.readString();
        image.width = reader.readShort();
        image.height = reader.readShort();
        // Matrix terms and offsets are fixed-point: a raw 1310720 reads as 1.0 here, and a raw
        // offset of 30 as 1.5.
        const float a = float(reader.readInt32()) / 1310720.0f;
        const float b = float(reader.readInt32()) / 1310720.0f;
        const float c = float(reader.readInt32()) / 1310720.0f;
        const float d = float(reader.readInt32()) / 1310720.0f;
        const float tx = float(reader.readShort()) / 20.0f;
        const float ty = float(reader.readShort()) / 20.0f;
        // The file's y axis points down: the off-diagonal terms flip for drawing.
        image.transform = {{{a, -b, tx}, {-c, d, ty}, {0, 0, 1}}};
        // Downloaded names must stay in the package's folder.
        auto path = FileUtils::resolveInside(folder, image.name);
        if (!path)
            return false;
        // Asked before loading, because afterwards the sprite is there either way. Only sprites
        // this load brought in go on the rollback list; those already registered must survive a
        // failure.
        const bool known = findSprite(*path) != nullptr;
        image.spriteId = loadSprite(*path);
        if (!known && !image.spriteId.empty())
            loadedSprites.push_back(image.spriteId);
        // An image without a texture is still stored, with an empty sprite id, because objects
        // refer to images by position and a gap would shift the later ones.
        def.images.push_back(std::move(image));
    }
    return true;
}

// Objects added to the display list; false for an image index past the table.
bool readAdds(BufferReader& reader, const SuperAnimMainDef& def, std::map<int, SuperAnimObject>& displayList)
{
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const int low = reader.readByte();
        const int high = reader.readByte();
        // The low three bits of the second byte extend the id to 0 through 2047: low 5 and high 2
        // give 5 + 512 = 517.
        const int id = low + ((high & 7) << 8);
        const int imageIndex = reader.readByte();
        // Drawing indexes the image table with this; a bad index is a bad file.
        if (imageIndex >= int(def.images.size()))
            return false;
        // Adding an id that is already on the list changes its image and resets its colour to
        // opaque white, but keeps its transform.
        SuperAnimObject& object = displayList[id];
        object.objectId = id;
        object.imageIndex = imageIndex;
        object.color = {255, 255, 255, 255};
    }
    return true;
}

// Objects moved: their transform and, when given, their colour.
void readMoves(BufferReader& reader, std::map<int, SuperAnimObject>& displayList)
{
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const int low = reader.readByte();
        const uint8_t moveFlags = reader.readByte();
        const int id = low + ((moveFlags & 3) << 8);
        // An object missing from the display list still has its fields read, so the
        // rest of the file stays in step.
        SuperAnimMatrix3 rotation;
        // If both flags are set the full matrix wins, and no rotation field is read.
        if (moveFlags & kMatrix) {
            const float a = float(reader.readInt32()) / 65536.0f;
            const float b = float(reader.readInt32()) / 65536.0f;
            const float c = float(reader.readInt32()) / 65536.0f;
            const float d = float(reader.readInt32()) / 65536.0f;
            rotation = {{{a, -b, 0}, {-c, d, 0}, {0, 0, 1}}};
        } else if (moveFlags & kRotation) {
            // The angle is stored in thousandths of a radian, so 1571 is about a quarter turn.
            const float angle = float(reader.readShort()) / 1000.0f;
            const float cs = std::cos(angle), sn = std::sin(angle);
            rotation = {{{cs, sn, 0}, {-sn, cs, 0}, {0, 0, 1}}};
        }
        float x, y;
        if (moveFlags & kLongPosition) {
            x = float(reader.readInt32()) / 20.0f;
            y = float(reader.readInt32()) / 20.0f;
        } else {
            x = float(reader.readShort()) / 20.0f;
            y = float(reader.readShort()) / 20.0f;
        }
        SuperAnimColor color;
        const bool hasColor = moveFlags & kColor;
        if (hasColor) {
            color.red = reader.readByte();
            color.green = reader.readByte();
            color.blue = reader.readByte();
            color.alpha = reader.readByte();
        }
        auto found = displayList.find(id);
        if (found == displayList.end())
            continue;
        // The translation stands on the left, so the object turns about its own origin and is then
        // moved. The transform is replaced, not added to: a move gives the full placement.
        found->second.transform = SuperAnimMatrix3::translation(x, y) * rotation;
        if (hasColor)
            found->second.color = color;
    }
}

// Reads one file into `def`; false for anything the format does not allow. `loadedSprites`
// collects the sprite ids this load added so that a failure can take them back.
bool readDefinition(BufferReader& reader, size_t fileSize, const std::string& folder, SuperAnimMainDef& def,
                    std::vector<std::string>& loadedSprites)
{
    // || evaluates left to right, so the two header words are read in file order.
    if (uint32_t(reader.readInt32()) != kMagic || uint32_t(reader.readInt32()) != kVersion)
        return false;
    def.fps = reader.readByte();
    def.x = int(float(reader.readInt32()) / 20.0f);
    def.y = int(float(reader.readInt32()) / 20.0f);
    def.width = int(float(reader.readInt32()) / 20.0f);
    def.height = int(float(reader.readInt32()) / 20.0f);

    if (!readImages(reader, folder, def, loadedSprites))
        return false;

    const int frameCount = reader.readShort();
    if (frameCount < 1)
        return false;
    def.startFrame = 0;
    def.endFrame = frameCount - 1;
    def.frames.reserve(size_t(frameCount));

    // For a 1000-byte file the limit is 4096 + 256000 = 260096 objects; from 4080 bytes on, the
    // fixed ceiling applies.
    const size_t placementLimit = std::min(kMaxPlacements, 4096 + kPlacementsPerByte * fileSize);
    size_t placements = 0;
    // Carried from frame to frame: a frame stores only its changes, and a frame with no flags
    // repeats the one before it.
    std::map<int, SuperAnimObject> displayList;
    for (int frameIndex = 0; frameIndex < frameCount; ++frameIndex) {
        const uint8_t flags = reader.readByte();
        // Removals come before additions, so one frame can drop an id and bring it back with
        // another image.
        if (flags & kRemoves) {
            const int count = reader.readByte();
            for (int i = 0; i < count; ++i)
                displayList.erase(reader.readShort());
        }
        if ((flags & kAdds) && !readAdds(reader, def, displayList))
            return false;
        if (flags & kMoves)
            readMoves(reader, displayList);
        if (flags & kLabel)
            def.labels.push_back({reader.readString(), frameIndex, 0});

        // Counted before the copy is made, so the limit also stops the frame that would cross it.
        placements += displayList.size();
        if (placements > placementLimit)
            return false;
        SuperAnimFrame frame;
        frame.objects.reserve(displayList.size());
        // The map iterates by ascending id, so objects with higher ids come later in the frame and
        // are drawn later.
        for (const auto& [id, object] : displayList)
            frame.objects.push_back(object);
        def.frames.push_back(std::move(frame));
    }

    std::stable_sort(def.labels.begin(), def.labels.end(),
                     [](const SuperAnimLabel& l, const SuperAnimLabel& r) { return l.startFrame < r.startFrame; });
    // A section runs up to the frame before the next label, and the last one to the end of the
    // file: labels at 0 and 30 in 50 frames give 0 to 29 and 30 to 49. A frame carries at most one
    // label, so no section is empty.
    for (size_t i = 0; i < def.labels.size(); ++i)
        def.labels[i].endFrame = i + 1 < def.labels.size() ? def.labels[i + 1].startFrame - 1 : def.endFrame;
    return true;
}

} // namespace

bool LoadSuperAnimMainDef(const std::string& fullPath)
{
    auto bytes = FileUtils::instance().getFileData(fullPath);
    if (!bytes)
        return false;
    BufferReader reader(bytes->data(), bytes->size());
    auto def = std::make_unique<SuperAnimMainDef>();
    std::vector<std::string> loadedSprites;
    // On failure the sprites added so far are taken out again, and the definition goes with its
    // unique_ptr, since it is registered only after a full read.
    if (!readDefinition(reader, bytes->size(), FileUtils::folderOf(fullPath), *def, loadedSprites)) {
        for (const std::string& id : loadedSprites)
            eraseSprite(id);
        if (spriteRegistry() && spriteRegistry()->empty())
            spriteRegistry().reset();
        return false;
    }
    // Loading a path again replaces and destroys the earlier definition, so pointers from
    // findDefinition must not be kept across a load.
    auto& registry = definitionRegistry();
    if (!registry)
        registry = std::make_unique<DefinitionRegistry>();
    (*registry)[fullPath] = std::move(def);
    return true;
}

SuperAnimMainDef* findDefinition(const std::string& fullPath)
{
    auto& registry = definitionRegistry();
    if (!registry)
        return nullptr;
    auto found = registry->find(fullPath);
    return found == registry->end() ? nullptr : found->second.get();
}

size_t definitionCount()
{
    return definitionRegistry() ? definitionRegistry()->size() : 0;
}

void unloadDefinition(const std::string& fullPath)
{
    if (SuperAnimMainDef* def = findDefinition(fullPath)) {
        for (const SuperAnimImage& image : def->images)
            unloadSprite(image.spriteId);
        definitionRegistry()->erase(fullPath);
    }
    definitionRegistry().reset();
}

bool animationHandler::startSection(const std::string& name)
{
    const SuperAnimMainDef* def = findDefinition(definitionKey);
    if (def) {
        // The first label with the name wins if the name occurs twice.
        for (const SuperAnimLabel& label : def->labels) {
            if (label.name != name)
                continue;
            currentFrame = float(label.startFrame);
            currentSection = name;
            sectionLastFrame = label.endFrame;
            valid = true;
            return true;
        }
    }
    // An unknown section also stops the one that was playing: with valid false, advanceFrame and
    // the draw iteration do nothing until a section starts.
    valid = false;
    return false;
}

animationHandler openHandler(const std::string& fullPath)
{
    animationHandler handler;
    handler.definitionKey = fullPath;
    const SuperAnimMainDef* def = findDefinition(fullPath);
    // The file is read only when it is not registered yet, so handlers on the same path share one
    // definition. If loading fails, the handler is returned without its valid flag being set.
    if (!def && LoadSuperAnimMainDef(fullPath))
        def = findDefinition(fullPath);
    if (!def)
        return handler;
    // sectionLastFrame is not set here, so startSection has to run before advanceFrame's end test
    // means anything.
    handler.frameCount = float(def->frames.size());
    handler.currentFrame = float(def->startFrame);
    handler.rate = float(def->fps);
    handler.width = float(def->width);
    handler.height = float(def->height);
    handler.valid = true;
    return handler;
}

// Moves the handler by dt seconds and tells whether it has passed its section's last frame. The
// position is neither clamped nor wrapped; the caller must react. At rate 24 with last frame 29,
// going from 29.5 by 0.05 s reaches 30.7 and returns true.
bool advanceFrame(animationHandler& handler, float dt)
{
    if (!handler.valid)
        return false;
    const float old = handler.currentFrame;
    handler.currentFrame = old + dt * handler.rate;
    // Within the same whole frame the answer is false, so the end is reported only on a step that
    // changes the frame.
    if (std::trunc(old) == std::trunc(handler.currentFrame))
        return false;
    return int(handler.currentFrame) > handler.sectionLastFrame;
}

void BeginIterateAnimObjDrawInfo()
{
    iteration.counter = 0;
    iteration.started = true;
}

bool IterateAnimObjDrawInfo(const animationHandler& handler, SuperAnimObjDrawInfo& info)
{
    if (!iteration.started || !handler.valid)
        return false;
    const SuperAnimMainDef* def = findDefinition(handler.definitionKey);
    if (!def)
        return false;
    const int f = int(handler.currentFrame);
    // A handler that has run past the last frame draws nothing, and the pass is closed until the
    // next Begin call.
    if (f < 0 || f >= int(def->frames.size())) {
        iteration.started = false;
        return false;
    }
    const std::vector<SuperAnimObject>& objects = def->frames[size_t(f)].objects;
    if (iteration.counter >= objects.size()) {
        iteration.started = false;
        return false;
    }
    const SuperAnimObject& o = objects[iteration.counter];
    const SuperAnimImage& image = def->images[size_t(o.imageIndex)];
    info.spriteId = image.spriteId;

    const SuperAnimObject* next = nullptr;
    // The last frame has no successor; this test keeps f + 1 inside the frame list.
    if (f != def->endFrame) {
        for (const SuperAnimObject& candidate : def->frames[size_t(f) + 1].objects) {
            // The image must match as well as the id, because an id can be reused for another
            // image, and blending those two placements would make the new one slide in from the
            // old spot.
            if (candidate.objectId == o.objectId && candidate.imageIndex == o.imageIndex) {
                next = &candidate;
                break;
            }
        }
    }
    if (next) {
        // The fraction of the frame already played is the weight of the next one. At 12.25, t is
        // 0.25, and an alpha going from 255 to 55 gives 0.75 × 255 + 0.25 × 55 = 205.
        const float t = handler.currentFrame - float(f);
        SuperAnimMatrix3 blended;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                blended.m[row][col] = (1 - t) * o.transform.m[row][col] + t * next->transform.m[row][col];
        info.transform = blended;
        auto mix = [t](int a, int b) { return int((1 - t) * float(a) + t * float(b)); };
        info.color = {mix(o.color.red, next->color.red), mix(o.color.green, next->color.green),
                      mix(o.color.blue, next->color.blue), mix(o.color.alpha, next->color.alpha)};
    } else {
        info.transform = o.transform;
        info.color = o.color;
    }
    // Read from right to left: the quad is centred on its middle, so half the image size is added
    // first (32 and 16 for a 64 × 32 image), then the image's own transform applies, then the
    // object's. Changing the order would turn objects about the wrong point.
    info.transform = info.transform * image.transform *
                     SuperAnimMatrix3::translation(float(image.width) / 2, float(image.height) / 2);
    ++iteration.counter;
    return true;
}

} // namespace SuperAnim
