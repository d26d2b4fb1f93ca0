// The hall's forecast strip: three items on a line (an entry's title, day or time, and a dot), or
// the herald banner when the first place holds no entry. A mask button on top takes every tap.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QVariantList>

class TimeLineView : public View {
    Q_OBJECT
public:
    // `entry`: an ActionInfo record or a JSON null marker; `index`: the place, 0 to 2.
    TimeLineView(const QRectF& frame, const QVariant& entry, int index, QWidget* parent = nullptr);
};

class TimeLineButton : public View {
    Q_OBJECT
public:
    // `entries`: three ActionInfo records or null markers.
    TimeLineButton(const QRectF& frame, const QVariantList& entries, QWidget* parent = nullptr);

    Button* btnMask() const { return btnMask_; }
    void addTarget(QObject* target, std::function<void(Button* sender)> action);

private:
    QPointer<Button> btnMask_;
};
