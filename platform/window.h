// The phone's screen: a fixed 320 x 568 window whose root view fills it.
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

    // The window takes `view` over and places it over its whole area; the former root is deleted.
    void setRootView(QWidget* view);
    QWidget* rootView() const { return root_; }

    // What the window shows now, kWidth x kHeight, rendered without a display.
    QImage snapshot();
    bool saveScreenshot(const QString& path);

private:
    QPointer<QWidget> root_;
};
