// The task panel's icon: it hops three times (8, 4 and 2 points high) in 0.8 s and starts again
// every 3 s while the Me tab is shown, until the user has tapped the panel once: from then on
// (the user default "taskIconClicked") it stays still for good.
//
//   icon->createAnimation();   // once, when the tab loads
//   icon->startAnimation();    // each time the tab shows
//   icon->stopAnimation();     // when it goes
//   icon->destroyAnimation();  // the panel was tapped
//
// Runs on the platform clock. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/uikit/image_view.h"

#include <array>
#include <vector>

class JyTaskIcon : public ImageView {
    Q_OBJECT
public:
    static constexpr qint64 kHopDurationMs = 800;
    static constexpr qint64 kRestartMs = 3000;
    static constexpr int kFrameCount = 32;
    // How high each key frame lifts the icon, in sixteenths of a point.
    static constexpr std::array<int, kFrameCount> kHeights = {0,   32, 60, 83, 100, 114, 124, 128, 128, 124, 114,
                                                              100, 83, 60, 32, 0,   24,  42,  54,  62,  64,  62,
                                                              54,  42, 24, 0,  18,  28,  32,  28,  18,  0};
    static inline const QString kClickedKey = QStringLiteral("taskIconClicked");
    static inline const QString kImageName = QStringLiteral("me_task_icon.png");

    explicit JyTaskIcon(const QRectF& frame, QWidget* parent = nullptr);

    void createAnimation();
    void startAnimation();
    void stopAnimation();
    void destroyAnimation();

    // The lift shown now, in points (0 at rest).
    qreal lift() const { return lift_; }
    bool isHopping() const { return !frames_.empty(); }
    bool isRestartPending() const { return restart_.isPending(); }
    // Where the icon rests; it is lifted from there.
    QRectF restFrame() const { return restFrame_; }

private:
    static bool clicked();
    void cancelFrames();
    void setLift(qreal lift);

    QRectF restFrame_;
    qreal lift_ = 0;
    std::vector<TaskHandle> frames_;
    TaskHandle restart_;
};
