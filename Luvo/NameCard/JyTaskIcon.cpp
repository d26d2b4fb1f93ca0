#include "Luvo/NameCard/JyTaskIcon.h"

#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

JyTaskIcon::JyTaskIcon(const QRectF& frame, QWidget* parent) : ImageView(frame, parent), restFrame_(frame)
{
    setObjectName(QStringLiteral("taskIcon"));
    setImage(Image::imageNamed(kImageName));
}

bool JyTaskIcon::clicked()
{
    return UserDefaults::standardUserDefaults().integerForKey(kClickedKey) == 1;
}

void JyTaskIcon::createAnimation()
{
    restFrame_ = viewFrame(this);
    setImage(Image::imageNamed(kImageName));
}

void JyTaskIcon::startAnimation()
{
    if (clicked())
        return;
    cancelFrames();
    // The whole icon is lifted: a picture moved inside it would be cut at its edges.
    for (int i = 0; i < kFrameCount; ++i) {
        const qint64 at = i * kHopDurationMs / (kFrameCount - 1);
        const qreal lift = kHeights[size_t(i)] / 16.0;
        const bool last = i == kFrameCount - 1;
        frames_.push_back(Clock::after(at, this, [this, lift, last] {
            setLift(lift);
            if (last)
                frames_.clear();
        }));
    }
    restart_.cancel();
    restart_ = Clock::after(kRestartMs, this, [this] { startAnimation(); });
}

void JyTaskIcon::stopAnimation()
{
    if (clicked())
        return;
    restart_.cancel();
    cancelFrames();
    setLift(0);
    setImage(Image::imageNamed(kImageName));
}

void JyTaskIcon::destroyAnimation()
{
    if (clicked())
        return;
    stopAnimation();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(1, kClickedKey);
    defaults.synchronize();
}

void JyTaskIcon::cancelFrames()
{
    for (TaskHandle& frame : frames_)
        frame.cancel();
    frames_.clear();
}

void JyTaskIcon::setLift(qreal lift)
{
    lift_ = lift;
    setViewFrame(this, restFrame_.translated(0, -lift));
}
