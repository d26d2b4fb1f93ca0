// A one-line label whose text, when it is wider than the label, scrolls as a continuous marquee:
// the text rests at its place for the pause, then moves left at a steady pace until the copy that
// follows it (kGap points behind) stands where the text began, and the cycle starts again. The
// ends fade over the fade length: the right one while text runs past it, the left one while the
// text is away from its place. A text that fits stands still. Runs on the platform clock.
//
//   auto* label = new MarqueeLabel(QRectF(36, 46, 250, 15));
//   label->setFadeLength(10);
//   label->setAnimationDelay(5'000);  // rests 5 s before each scroll
//   label->setScrollDuration(10'000); // each scroll takes 10 s
//   label->setText(announcement);     // a new text starts at rest
//
// Main thread only.
#pragma once

#include "platform/uikit/label.h"

#include <QtGlobal>

#include <memory>

class Timer;

class MarqueeLabel : public Label {
public:
    // Between the end of the text and the copy that follows it.
    static constexpr qreal kGap = 30;
    // How often a scrolling label redraws.
    static constexpr qint64 kFrameMs = 40;

    explicit MarqueeLabel(const QRectF& frame, QWidget* parent = nullptr);
    ~MarqueeLabel() override;

    qreal fadeLength() const { return fadeLength_; }
    void setFadeLength(qreal points);
    qint64 animationDelay() const { return delayMs_; }
    void setAnimationDelay(qint64 ms);
    qint64 scrollDuration() const { return durationMs_; }
    void setScrollDuration(qint64 ms);

    // The text is wider than the label, so it scrolls.
    bool isScrolling() const;
    // How far left the text stands from its place now: 0 at rest, up to the text's width and the gap.
    qreal scrollOffset() const;

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void restart();
    qreal textAdvance() const;

    qreal fadeLength_ = 0;
    qint64 delayMs_ = 0;
    qint64 durationMs_ = 1000;
    qint64 cycleStart_ = 0;
    std::unique_ptr<Timer> frames_;
};
