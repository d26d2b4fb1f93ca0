// Copies of the gift's image fly in from outside the canvas edges and settle into a figure
// whose points come from a point file on an 805 × 500 design canvas (origin top left, y down).
//
// XML point file: <anyRoot><points leftWidth="N"><point x=".." y=".."/>...</points></anyRoot>,
// "points" being the root's first child; a point is (x - leftWidth, y).
// JSON point file: [{"x": 1, "y": 2}, ...] with integer members.
#pragma once

#include "native/src/giftengine/scene/Node.h"

#include <string>
#include <vector>

class GiftShapeScene : public scene2d::ColorLayer {
public:
    static constexpr float kCanvasWidth = 805;
    static constexpr float kCanvasHeight = 500;
    static constexpr float kMoveSeconds = 3.0f;
    static constexpr float kEaseRate = 1.5f;

    // `pointFile` null: the point file of the gift count (see pointFileForCount).
    bool initWithImage(const char* imagePath, int giftCount, const char* pointFile);

    // The point file's name for a gift count; "" for counts without a figure.
    static std::string pointFileForCount(int giftCount);
    // Each appends canvas points to targetPoints; false for a missing or bad file.
    bool loadPointsForCount(int giftCount);
    bool loadPointsXml(const std::string& name);
    bool loadPointsJson(const std::string& name);
    // Fits the canvas into the window and moves the targets into window coordinates.
    void fitToCanvas();
    // One start point outside the canvas per target: the first quarter left, then top, right,
    // bottom.
    void placeEdgeStarts();

    float canvasScale = 1.0f;
    float canvasOffsetX = 0;
    float canvasOffsetY = 0;
    std::vector<scene2d::Vec2> startPoints;
    std::vector<scene2d::Vec2> targetPoints;
};

scene2d::Scene* createShapeScene(const char* imagePath, int giftCount, const char* pointFile);
