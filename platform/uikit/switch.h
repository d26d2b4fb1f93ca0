// The platform's on/off switch: a 51 x 31 track with a round knob, tinted with the on colour while
// on. A touch that ends inside flips it and runs the actions of TouchUpInside (then ValueChanged);
// setOn changes it silently, as on the platform.
//
//   auto* toggle = new Switch(QRectF(255, 7, 51, 31));
//   toggle->setOnTintColor(QColor(96, 184, 234));
//   toggle->addTarget(this, [this](Switch* sender) { store(sender->isOn()); });
#pragma once

#include "platform/uikit/target_action.h"
#include "platform/uikit/view.h"

#include <QColor>

#include <functional>

class Switch : public View {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 51;
    static constexpr qreal kHeight = 31;
    enum class Event { TouchUpInside, ValueChanged };

    explicit Switch(const QRectF& frame = {}, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    QColor onTintColor() const { return onTintColor_; }
    void setOnTintColor(const QColor& color);

    // Runs `action` for `event` while `target` lives (nullptr: always).
    void addTarget(QObject* target, std::function<void(Switch* sender)> action, Event event = Event::TouchUpInside);
    // Runs the actions of `event` as if the user had done it (the state is not changed).
    void sendActionsForControlEvents(Event event);

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool on_ = false;
    bool pressed_ = false;
    QColor onTintColor_{76, 217, 100};
    TargetActions<Switch, Event> targets_;
};
