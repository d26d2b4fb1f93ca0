/*
 * Reads property-list sprite sheets into named frames and keeps them for lookup.
 * addSpriteFramesWithFile() checks the raw bytes, parses them, checks the parsed tree, loads the
 * texture and only then fills the cache; the raw check has to come before the parser. The helpers
 * turn missing or wrongly typed nodes into empty or zero values, so the format readers can chain
 * them without tests of their own. Two maps work together: frames by name, and the names each
 * sheet brought, which also marks a sheet as added.
 */
#include "native/src/giftengine/scene/SpriteFrame.h"

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace scene2d {

// An original size with neither side above zero counts as not given, and the rectangle's own size
// stands in: the frame is then untrimmed.
SpriteFrame::SpriteFrame(Texture2D* texture, Rect rect, bool rotated, Vec2 offset, Size originalSize)
    : texture_(texture),
      rect_(rect),
      rotated_(rotated),
      offset_(offset),
      originalSize_(originalSize.width > 0 || originalSize.height > 0 ? originalSize : rect.size)
{}

Rect SpriteFrame::rectInPixels() const
{
    const float c = Director::instance().contentScaleFactor();
    return {{rect_.origin.x * c, rect_.origin.y * c}, {rect_.size.width * c, rect_.size.height * c}};
}

SpriteFrameCache& SpriteFrameCache::instance()
{
    static SpriteFrameCache cache;
    return cache;
}

namespace {

using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

// Accepts a null or non-dictionary node, so lookups can be nested. The node returned still belongs
// to the dictionary and must not be freed.
plist_t item(plist_t dict, const char* key)
{
    return dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
}

// Strings are read with their length: the library's copying accessor aborts the process on a
// string with a NUL inside, and a sheet is downloaded.
std::string stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, size_t(length)) : std::string();
}

// A sheet with a NUL inside any string is damaged: its names would end early.
bool hasEmbeddedNul(plist_t node, int depth = 0)
{
    // Nesting beyond 32 levels is reported like a NUL, so such a sheet is refused and the
    // recursion stays bounded.
    if (!node || depth > 32)
        return depth > 32;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text && std::memchr(text, 0, size_t(length)) != nullptr;
    }
    case PLIST_ARRAY:
        for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
            if (hasEmbeddedNul(plist_array_get_item(node, i), depth + 1))
                return true;
        return false;
    case PLIST_DICT: {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool found = false;
        for (plist_t value = nullptr; !found;) {
            value = nullptr;
            // No key is asked for, so there is no key copy to free; a null value marks the end of
            // the dictionary.
            plist_dict_next_item(node, it, nullptr, &value);
            if (!value)
                break;
            found = hasEmbeddedNul(value, depth + 1);
        }
        std::free(it);
        return found;
    }
    default: return false;
    }
}

// A binary list's strings, read with their lengths before the library sees them: a key holding
// U+0000 (UTF-16 keys can) makes the library's key accessor abort the process, and keys have no
// accessor that takes a length. True when any string holds a NUL or the tables are out of bounds.
bool binaryListHoldsNul(const uint8_t* bytes, size_t size)
{
    constexpr size_t kTrailer = 32;
    if (size < 8 + kTrailer || std::memcmp(bytes, "bplist", 6) != 0)
        return false;
    auto bigEndian = [&](size_t at, size_t width) {
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i)
            v = v << 8 | bytes[at + i];
        return v;
    };
    const size_t trailer = size - kTrailer;
    const size_t offsetWidth = bytes[trailer + 6];
    const uint64_t objects = bigEndian(trailer + 8, 8);
    const uint64_t table = bigEndian(trailer + 24, 8);
    // The object count is held to the file size before it is multiplied, so the product cannot
    // wrap, and the table must end at or before the trailer. That makes every offset read in the
    // loop stay inside the buffer.
    if (offsetWidth < 1 || offsetWidth > 8 || objects > size || table > trailer ||
        objects * offsetWidth > trailer - table)
        return true;
    for (uint64_t i = 0; i < objects; ++i) {
        const uint64_t at = bigEndian(size_t(table + i * offsetWidth), offsetWidth);
        if (at >= trailer)
            return true;
        const uint8_t marker = bytes[at];
        const int kind = marker >> 4;
        // Only the two string kinds are examined, one byte or two bytes per character; keys are
        // string objects too, so they are covered.
        if (kind != 0x5 && kind != 0x6)
            continue;
        uint64_t count = marker & 0x0f;
        size_t start = size_t(at) + 1;
        // For example, the bytes 5F 11 01 2C give a width of 2 and a count of 300, and the text
        // starts after those four bytes.
        if (count == 0x0f) { // the length follows as an integer object
            if (start >= trailer || (bytes[start] >> 4) != 0x1 || (bytes[start] & 0x0f) > 3)
                return true;
            const size_t width = size_t(1) << (bytes[start] & 0x0f);
            if (width > trailer - start - 1)
                return true;
            count = bigEndian(start + 1, width);
            start += 1 + width;
        }
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        // Dividing the space left, rather than multiplying the count, keeps a huge count from
        // wrapping past the check.
        if (start > trailer || count > (trailer - start) / unit)
            return true;
        for (uint64_t c = 0; c < count; ++c) {
            const uint8_t* p = bytes + start + c * unit;
            // In two-byte text a single zero byte is normal, as in 00 41 for "A"; only a pair of
            // zeros is a NUL.
            if (p[0] == 0 && (unit == 1 || p[1] == 0))
                return true;
        }
    }
    return false;
}

float numberValue(plist_t node)
{
    if (!node)
        return 0;
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return float(v);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Going through a signed type restores negative values: 2^64 - 5 reads as -5.
        return float(int64_t(v));
    }
    case PLIST_STRING: return std::strtof(stringValue(node).c_str(), nullptr);
    default: return 0;
    }
}

bool boolValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return false;
    uint8_t v = 0;
    plist_get_bool_val(node, &v);
    return v != 0;
}

// The numbers of a text such as "{{1,2},{3,4}}" in order; missing ones read 0.
std::vector<float> numbersIn(const std::string& text, size_t wanted)
{
    std::vector<float> numbers;
    const char* p = text.c_str();
    while (*p && numbers.size() < wanted) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            numbers.push_back(std::strtof(p, &end));
            // A lone sign or dot converts to nothing and leaves `end` at `p`; stepping one
            // character on keeps the loop from standing still. It still adds a 0 to the numbers.
            p = end > p ? end : p + 1;
        } else {
            ++p;
        }
    }
    numbers.resize(wanted, 0.0f);
    return numbers;
}

// One frame's place in the texture, in the list's format (0 to 3).
struct FramePlace {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size original;
};

// Format 0 keeps each number under a key of its own, while the later ones pack them into brace
// texts. Rotation is read from format 2 on, and format 3 uses other key names. Absent entries come
// out as zeros, which for the original size makes SpriteFrame fall back to the rectangle's size.
FramePlace framePlace(plist_t entry, int format)
{
    FramePlace place;
    if (format == 0) {
        place.rect = {{numberValue(item(entry, "x")), numberValue(item(entry, "y"))},
                      {numberValue(item(entry, "width")), numberValue(item(entry, "height"))}};
        place.offset = {numberValue(item(entry, "offsetX")), numberValue(item(entry, "offsetY"))};
        place.original = {std::abs(numberValue(item(entry, "originalWidth"))),
                          std::abs(numberValue(item(entry, "originalHeight")))};
        return place;
    }
    const bool v3 = format == 3;
    auto r = numbersIn(stringValue(item(entry, v3 ? "textureRect" : "frame")), 4);
    auto o = numbersIn(stringValue(item(entry, v3 ? "spriteOffset" : "offset")), 2);
    auto s = numbersIn(stringValue(item(entry, v3 ? "spriteSourceSize" : "sourceSize")), 2);
    place.rect = {{r[0], r[1]}, {r[2], r[3]}};
    place.offset = {o[0], o[1]};
    place.original = {s[0], s[1]};
    if (format >= 2)
        place.rotated = boolValue(item(entry, v3 ? "textureRotated" : "rotated"));
    return place;
}

} // namespace

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath)
{
    if (namesByFile_.count(plistPath))
        return true;
    auto bytes = FileUtils::instance().getFileData(plistPath);
    // The parser takes a 32-bit length, so larger files are refused before the cast below.
    if (!bytes || bytes->empty() || bytes->size() > UINT32_MAX)
        return false;
    if (binaryListHoldsNul(bytes->data(), bytes->size()))
        return false;
    plist_t rootNode = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes->data()), uint32_t(bytes->size()), &rootNode);
    // Frees the whole tree on every return; the nodes taken from it below are borrowed and end
    // with it. If parsing gave nothing, root is null and the lookup of "frames" fails.
    PlistPtr root(rootNode, plist_free);
    if (hasEmbeddedNul(root.get()))
        return false;
    plist_t frames = item(root.get(), "frames");
    if (!frames || plist_get_node_type(frames) != PLIST_DICT)
        return false;

    plist_t metadata = item(root.get(), "metadata");
    // Without metadata or a format entry this reads 0, so the sheet is taken as format 0.
    const int format = int(numberValue(item(metadata, "format")));
    if (format < 0 || format > 3)
        return false;

    const std::string folder = FileUtils::folderOf(plistPath);
    std::string texturePath;
    if (std::string name = stringValue(item(metadata, "textureFileName")); !name.empty()) {
        auto inside = FileUtils::resolveInside(folder, name);
        if (!inside)
            return false;
        texturePath = *inside;
    } else {
        const size_t dot = plistPath.find_last_of('.');
        texturePath = (dot == std::string::npos ? plistPath : plistPath.substr(0, dot)) + ".png";
    }
    Texture2D* texture = TextureCache::instance().addImage(texturePath);
    if (!texture)
        return false;

    // The sheet is entered only once its texture has loaded, so after a failure it can be tried
    // again.
    std::vector<std::string>& names = namesByFile_[plistPath];
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(frames, &it);
    for (;;) {
        char* key = nullptr;
        plist_t entry = nullptr;
        plist_dict_next_item(frames, it, &key, &entry);
        if (!key)
            break;
        // The key is a copy owned by the caller: it is moved into a string and freed before the
        // entry is tested, so skipped entries leak nothing.
        std::string name = key;
        std::free(key);
        if (!entry || plist_get_node_type(entry) != PLIST_DICT)
            continue;

        const FramePlace place = framePlace(entry, format);
        auto* frame = new SpriteFrame(texture, place.rect, place.rotated, place.offset, place.original);
        // A frame already held under this name is replaced. The map's reference keeps the new
        // frame alive after the release() below.
        frames_[name] = frame;
        frame->release();
        names.push_back(std::move(name));
    }
    std::free(it);
    return true;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plistPath)
{
    auto found = namesByFile_.find(plistPath);
    if (found == namesByFile_.end())
        return;
    // Names removed singly in the meantime are simply not found. Dropping the sheet's entry
    // afterwards lets it be added again.
    for (const std::string& name : found->second)
        frames_.erase(name);
    namesByFile_.erase(found);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    frames_[name] = frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    frames_.erase(name);
}

void SpriteFrameCache::removeSpriteFrames()
{
    // Both maps are emptied together; a sheet left in the second would be taken as already added
    // and its frames not loaded.
    frames_.clear();
    namesByFile_.clear();
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) const
{
    auto found = frames_.find(name);
    // The cache keeps its reference; a caller that needs the frame after its removal must hold one
    // too.
    return found == frames_.end() ? nullptr : found->second.get();
}

} // namespace scene2d
