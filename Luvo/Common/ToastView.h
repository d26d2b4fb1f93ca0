// A short text over a view that goes by itself 3 seconds after show(), or at once when touched.
//
//   (new ToastView(view, "Saved"))->show();   // the toast owns itself from here on
//
// The toast's overlay stays in the parent until it hides; the ToastView object goes with it.
// Main thread only.
#pragma once

#include "platform/uikit/progress.h"

#include <QObject>
#include <QPointer>

class ToastView : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDurationMs = 3000;
    static constexpr int kTag = 99999;

    ToastView(QWidget* parent, const QString& text);

    void show();
    void setYOffset(int offset);
    ProgressHUD* hud() const { return hud_; }

private:
    QPointer<ProgressHUD> hud_;
};
