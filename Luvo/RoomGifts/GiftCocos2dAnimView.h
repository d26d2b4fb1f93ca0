// The gifts the 2D engine plays (particles, shapes, vector animations, frame sequences). For each
// event the player starts the engine over the stage: an application, a transparent view at the
// stage's index 1 and a renderer of the stage's size in pixels, a scene of its kind redrawn every
// second display refresh (1/24 s). After the play time, or when stopped, the engine ends and is
// purged, so nothing of it lives between two events, and the heap's free pages go back to the
// system rather than stay resident until the next gift. The engine is one per process: the serial
// gift queue lets only one engine player run at a time.
#pragma once

#include "Luvo/RoomGifts/GiftAnimView.h"

#include <QString>

#include <functional>

namespace scene2d {
class Scene;
class Node;
} // namespace scene2d

class GiftCocos2dAnimView : public GiftAnimView {
public:
    // The director's frame time.
    static constexpr double kAnimationInterval = 1.0 / 24;

    using GiftAnimView::GiftAnimView;

    // Main thread. Starts the engine over the parent view and runs the kind's scene built from
    // `filePath`; the scene, or nullptr when there is none (the engine is then ended again).
    scene2d::Scene* runScene(const QString& filePath);
    // The kind's scene for the file and the gift's count, not yet running; nullptr when the file
    // does not make one. Main thread.
    virtual scene2d::Scene* createScene(const QString& filePath) = 0;
    // Fits the engine to the parent: its window is the parent's size in pixels.
    void resizeGLView();

    // Ends and purges the engine and takes its view off the stage; later calls do nothing. Main
    // thread.
    void onStop() override;
    void onOrientationRotate() override;

    // Worker thread. The scene file of a gift package: the zip at `zipPath` unpacked beside it into
    // the folder of its name without extension (an unpacked folder is reused), and the first file
    // of that folder, by name, ending in `suffix`. Null when the zip cannot be unpacked or holds no
    // such file. Unpacking goes to a temporary folder renamed into place when complete, so a
    // folder left half-written by an interrupted unpack is never taken for a package.
    static QString unpackedSceneFile(const QString& zipPath, const QString& suffix);

protected:
    // Worker thread: shows the scene of `filePath`, waits `playTime(layer)` (the scene's first
    // child), then stops. With no file or no scene it ends at once.
    void playScene(const QString& filePath, const std::function<qint64(scene2d::Node* layer)>& playTime);
};
