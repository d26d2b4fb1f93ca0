// An overlay with a text and a progress bar for uploads and downloads: show(text), set the bar's
// progress through getProgressView() as the transfer goes on, hide(). Main thread only.
#pragma once

#include "platform/uikit/progress.h"

#include <QObject>
#include <QPointer>

class ProgressView : public QObject {
    Q_OBJECT
public:
    explicit ProgressView(QWidget* parent);

    void show(const QString& text);
    void hide();
    ProgressBar* getProgressView() const;
    ProgressHUD* hud() const { return hud_; }

private:
    QPointer<ProgressHUD> hud_;
};
