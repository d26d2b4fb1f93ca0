// The HD viewer's short gift bar: the first gifts of the stored gift list (at most kGifts; a shorter
// list shows what it has) on a small dark bar in the middle of the screen. It fades in, and fades
// away kShowsMs later or as soon as one of its gifts is tapped, which sends one piece of that gift.
// Main thread only.
#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

class HDShortGiftBar : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kShowsMs = 3000;
    static constexpr int kGifts = 3;

    // The bar, hidden, in the middle of `root`; a tapped gift goes to `send`.
    HDShortGiftBar(QWidget* root, std::function<void(int giftId)> send);

    QWidget* view() const { return view_; }
    bool isShowing() const;
    // Fades the bar in over everything; it goes again kShowsMs after.
    void show();
    void hide();
    // The bar stays as it is (the viewer leaves).
    void cancelHide() { hideTimer_.reset(); }

private:
    QPointer<QWidget> view_;
    std::unique_ptr<Timer> hideTimer_;
    std::function<void(int giftId)> send_;
};
