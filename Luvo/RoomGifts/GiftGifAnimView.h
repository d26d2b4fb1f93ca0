// The animated-picture gift: the gift's GIF played once in an image view over the stage, for the
// GIF's own length in whole seconds plus one.
#pragma once

#include "Luvo/RoomGifts/GiftAnimView.h"

#include "platform/uikit/image.h"

#include <vector>

class GiftGifAnimView : public GiftAnimView {
public:
    // The view's tag on the stage.
    static constexpr int kViewTag = 77777;

    using GiftAnimView::GiftAnimView;

    void runAnimSync() override;
    void onStop() override;
    void onOrientationRotate() override;

    // How long a GIF of `durationMs` stays: whole seconds, plus one.
    static qint64 playTimeForDuration(qint64 durationMs) { return (durationMs / 1000 + 1) * 1000; }

    // A GIF file's frames and their delays, decoded by the picture loader within its picture
    // limits and scaled to the largest stage; none when the file is no GIF. Any thread.
    static constexpr QSizeF kLargestStage{568, 568};
    struct Frames {
        std::vector<ImagePtr> images;
        std::vector<qint64> delaysMs;
        qint64 durationMs = 0;
    };
    static Frames readGif(const QString& path);

private:
    // Takes the GIF's view off the stage. Main thread.
    void removeGifView();
};
