/*
 * Builds a figure out of many copies of one image, each flying from a random spot outside the
 * canvas to its own target point. The points are read from an XML or JSON file in canvas
 * coordinates, then fitToCanvas turns them into window coordinates and placeEdgeStarts picks the
 * starts. That order matters, because the starts use the scale and offsets that the fitting sets.
 * Targets and starts are parallel vectors, paired by index when the sprites are made.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSceneCommon.h"

#include "native/src/giftengine/scene/Actions.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/Sprite.h"

#include <json.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using scene2d::FileUtils;
using scene2d::Vec2;

namespace {

// A whole decimal integer and nothing else.
std::optional<long> parseInteger(const char* text)
{
    // A missing attribute arrives as null and is refused here, together with the empty string.
    if (!text || !*text)
        return std::nullopt;
    // strtol reports overflow only through errno and does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The end check refuses trailing text such as "12px". The INT bounds matter where long is 64
    // bits wide.
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return value;
}

std::optional<long> integerAttribute(xmlNodePtr node, const char* name)
{
    xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    auto value = parseInteger(reinterpret_cast<const char*>(text));
    // xmlGetProp returns a copy the caller owns, so it is freed once the number has been parsed.
    xmlFree(text);
    return value;
}

} // namespace

std::string GiftShapeScene::pointFileForCount(int giftCount)
{
    switch (giftCount) {
    case 50: return "v.xml";
    case 99: return "xin.xml";
    case 100: return "xiaolian.xml";
    case 300: return "love.xml";
    case 520: return "v520.xml";
    case 999: return "x.xml";
    case 1314: return "v1314.xml";
    case 3344: return "v3344.xml";
    default: return "";
    }
}

bool GiftShapeScene::loadPointsForCount(int giftCount)
{
    const std::string name = pointFileForCount(giftCount);
    return !name.empty() && loadPointsXml(name);
}

bool GiftShapeScene::loadPointsXml(const std::string& name)
{
    auto bytes = FileUtils::instance().getFileData(FileUtils::instance().fullPathForFilename(name));
    // xmlReadMemory takes its length as an int, so a larger size could not be passed on correctly.
    if (!bytes || bytes->size() > size_t(INT_MAX))
        return false;
    // Point files are plain data: no DTD, no entity substitution, no network.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(reinterpret_cast<const char*>(bytes->data()), int(bytes->size()), nullptr, nullptr,
                      XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // Only the very first child is looked at. XML_PARSE_NOBLANKS drops the indentation before it,
    // which would otherwise be a text node and fail the test below.
    xmlNodePtr points = root ? root->children : nullptr;
    if (!points || points->type != XML_ELEMENT_NODE ||
        xmlStrcmp(points->name, reinterpret_cast<const xmlChar*>("points")) != 0)
        return false;
    const auto leftWidth = integerAttribute(points, "leftWidth");
    if (!leftWidth)
        return false;
    for (xmlNodePtr point = points->children; point; point = point->next) {
        if (point->type != XML_ELEMENT_NODE || xmlStrcmp(point->name, reinterpret_cast<const xmlChar*>("point")) != 0)
            continue;
        const auto x = integerAttribute(point, "x");
        const auto y = integerAttribute(point, "y");
        if (!x || !y)
            return false;
        // With leftWidth 100, a point at x 250 becomes canvas x 150; y is kept and still points
        // down. Points read before a bad one stay in targetPoints, so a false result must end the
        // setup.
        targetPoints.push_back({float(*x - *leftWidth), float(*y)});
    }
    return true;
}

bool GiftShapeScene::loadPointsJson(const std::string& name)
{
    const std::string path = FileUtils::instance().fullPathForFilename(name);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    std::vector<char> buffer;
    char chunk[1024];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        // The size is checked before each chunk is added, so the buffer never grows past the
        // limit.
        if (buffer.size() + got > FileUtils::kMaxFileBytes)
            return false;
        buffer.insert(buffer.end(), chunk, chunk + got);
    }
    json_settings settings{};
    settings.max_memory = 64u << 20;
    char error[json_error_max];
    std::unique_ptr<json_value, void (*)(json_value*)> document(
        json_parse_ex(&settings, buffer.data(), buffer.size(), error), json_value_free);
    if (!document || document->type != json_array)
        return false;
    for (unsigned i = 0; i < document->u.array.length; ++i) {
        const json_value* element = document->u.array.values[i];
        if (element->type != json_object)
            return false;
        const json_value* x = nullptr;
        const json_value* y = nullptr;
        // The scan does not stop at a match, so if a member name is repeated the last value wins.
        for (unsigned m = 0; m < element->u.object.length; ++m) {
            const json_object_entry& entry = element->u.object.values[m];
            if (std::strcmp(entry.name, "x") == 0)
                x = entry.value;
            else if (std::strcmp(entry.name, "y") == 0)
                y = entry.value;
        }
        if (!x || !y || x->type != json_integer || y->type != json_integer)
            return false;
        targetPoints.push_back({float(x->u.integer), float(y->u.integer)});
    }
    return true;
}

void GiftShapeScene::fitToCanvas()
{
    const scene2d::Size win = scene2d::Director::instance().winSize();
    const float w = win.width, h = win.height;
    // A window at least as large as the canvas keeps scale 1 and centres it. Otherwise the tighter
    // side sets the scale: 640 × 960 gives 640 / 805 ≈ 0.795, a height of 397 after truncation and
    // a vertical offset of (960 - 397) / 2 = 281.5.
    if (w >= kCanvasWidth && h >= kCanvasHeight) {
        canvasOffsetX = (w - kCanvasWidth) / 2;
        canvasOffsetY = (h - kCanvasHeight) / 2;
    } else if (w / kCanvasWidth < h / kCanvasHeight) {
        canvasScale = w / kCanvasWidth;
        canvasOffsetY = (h - std::trunc(canvasScale * kCanvasHeight)) / 2;
    } else {
        canvasScale = h / kCanvasHeight;
        canvasOffsetX = (w - std::trunc(canvasScale * kCanvasWidth)) / 2;
    }
    // Canvas y runs down and window y runs up, hence kCanvasHeight - p.y: a point at y 0 lands on
    // the canvas's top edge. The conversion is in place, so it must run once per loaded set.
    for (Vec2& p : targetPoints)
        p = {canvasOffsetX + canvasScale * p.x, canvasOffsetY + canvasScale * (kCanvasHeight - p.y)};
}

void GiftShapeScene::placeEdgeStarts()
{
    const size_t n = targetPoints.size();
    const float k = canvasScale, ox = canvasOffsetX, oy = canvasOffsetY;
    startPoints.clear();
    for (size_t i = 0; i < n; ++i) {
        const float u = float(double(scene2d::randomSource().next()) / 2147483648.0);
        // The bounds are inclusive, so the quarters are not quite equal: with 8 points, indices 0
        // to 2 start left, 3 and 4 top, 5 and 6 right, and 7 bottom.
        const double t = double(i) / double(n);
        if (t <= 0.25)
            startPoints.push_back({ox - k * (200 * u + 35), oy + u * k * 500});
        else if (t <= 0.5)
            startPoints.push_back({ox + u * k * 805, oy + k * (200 * u + 535)});
        else if (t <= 0.75)
            startPoints.push_back({ox + k * (200 * u + 805), oy + u * k * 500});
        else
            startPoints.push_back({ox + u * k * 805, oy - u * k * 200});
    }
}

bool GiftShapeScene::initWithImage(const char* imagePath, int giftCount, const char* pointFile)
{
    if (!ColorLayer::init())
        return false;
    bool loaded;
    if (!pointFile) {
        loaded = loadPointsForCount(giftCount);
    } else {
        const std::string name = pointFile;
        // The last dot decides the format: ".json" in exactly that case goes to the JSON reader,
        // while other names, including those without a dot, go to the XML reader.
        const size_t dot = name.find_last_of('.');
        loaded = dot != std::string::npos && name.compare(dot, std::string::npos, ".json") == 0 ? loadPointsJson(name)
                                                                                                : loadPointsXml(name);
    }
    if (!loaded)
        return false;
    fitToCanvas();
    placeEdgeStarts();

    auto* batch = scene2d::SpriteBatchNode::create(imagePath ? imagePath : "", targetPoints.size());
    if (!batch)
        return false;
    batch->setPosition(0, 0);
    addChild(batch);
    const float s = giftSceneScale();
    for (size_t i = 0; i < targetPoints.size(); ++i) {
        auto* sprite = scene2d::Sprite::createWithTexture(batch->texture());
        sprite->setPosition(startPoints[i]);
        sprite->setScale(s);
        batch->addChild(sprite);
        // Every sprite gets the same time, so near and far ones arrive together after three
        // seconds and the figure closes at once.
        sprite->runAction(scene2d::EaseIn::create(scene2d::MoveTo::create(kMoveSeconds, targetPoints[i]), kEaseRate));
    }
    return true;
}

scene2d::Scene* createShapeScene(const char* imagePath, int giftCount, const char* pointFile)
{
    return makeGiftScene<GiftShapeScene>(
        [&](GiftShapeScene& layer) { return layer.initWithImage(imagePath, giftCount, pointFile); });
}
