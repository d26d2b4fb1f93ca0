// The animated-picture gift: the gift's GIF played once in an image view over the stage, for the
// GIF's own length in whole seconds plus one.
#pragma once

#include "Luvo/GiftAnimView.h"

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

private:
    // Takes the GIF's view off the stage. Main thread.
    void removeGifView();
};
