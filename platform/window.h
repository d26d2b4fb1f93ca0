// The phone's screen: a 320 x 568 window whose root view fills it. A screen that shows only in
// landscape turns the window to 568 x 320 while it is on top (see setLandscape).
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class Window : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 568;

    explicit Window(QWidget* parent = nullptr);

    // Turns the window to 568 x 320 (landscape) or back to 320 x 568. The views already on it keep
    // their frames: the screen that turns it lays itself out for the new bounds.
    void setLandscape(bool landscape);
    bool isLandscape() const { return landscape_; }
    // The window's bounds in its current orientation.
    QRect bounds() const { return landscape_ ? QRect(0, 0, kHeight, kWidth) : QRect(0, 0, kWidth, kHeight); }

    // The window takes `view` over and places it over its whole area; the former root is deleted.
    void setRootView(QWidget* view);
    QWidget* rootView() const { return root_; }

    // What the window shows now, at its current bounds, rendered without a display.
    QImage snapshot();
    bool saveScreenshot(const QString& path);

private:
    QPointer<QWidget> root_;
    bool landscape_ = false;
};
