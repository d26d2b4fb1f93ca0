// The platform's button: a title and an image side by side, centred, and a background image, each
// given per control state; actions for touch-down and touch-up-inside.
//
//   auto* close = new Button({260, 4, 38, 38});
//   close->setImageForState(Image::imageNamed("cancel"));
//   close->addTarget(this, [this](Button*) { dismiss(); });
//
// A state without a value of its own shows the normal state's value. A tap (press and release
// inside, from a real pointer or the touch stand-in) runs the touch-up-inside actions.
#pragma once

#include "platform/uikit/geometry.h"
#include "platform/uikit/image.h"
#include "platform/uikit/target_action.h"
#include "platform/uikit/view.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointer>

#include <functional>
#include <vector>

// Control states; highlighted, disabled and selected combine.
enum ControlState : int {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1,
    ControlStateDisabled = 2,
    ControlStateSelected = 4,
};

enum class ControlEvent { TouchDown, TouchUpInside };

class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum class Type { Custom, System };

    explicit Button(QWidget* parent = nullptr);
    explicit Button(const QRectF& frame, QWidget* parent = nullptr);
    static Button* buttonWithType(Type type);
    Type buttonType() const { return type_; }

    void setTitleForState(const QString& title, int state = ControlStateNormal);
    QString titleForState(int state = ControlStateNormal) const;
    QString currentTitle() const { return titleForState(state()); }
    void setTitleColorForState(const QColor& color, int state = ControlStateNormal);
    QColor titleColorForState(int state = ControlStateNormal) const;
    QColor currentTitleColor() const { return titleColorForState(state()); }
    void setImageForState(const ImagePtr& image, int state = ControlStateNormal);
    ImagePtr imageForState(int state = ControlStateNormal) const;
    ImagePtr currentImage() const { return imageForState(state()); }
    void setBackgroundImageForState(const ImagePtr& image, int state = ControlStateNormal);
    ImagePtr backgroundImageForState(int state = ControlStateNormal) const;
    ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title label's font.
    QFont titleFont() const { return font_; }
    void setTitleFont(const QFont& font);
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);

    bool isHighlighted() const { return isDown(); }
    void setHighlighted(bool highlighted) { setDown(highlighted); }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    int state() const;

    // Where the image and the title are drawn now, in the button's points.
    QRectF imageRect() const;
    QRectF titleRect() const;

    // Runs `action` for `event` while `target` lives (nullptr: always).
    void addTarget(QObject* target, std::function<void(Button* sender)> action,
                   ControlEvent event = ControlEvent::TouchUpInside);
    void removeAllTargets();
    // Runs the actions of `event` as if the user had done it.
    void sendActionsForControlEvents(ControlEvent event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Hit area: the whole bounds.
    bool hitButton(const QPoint& pos) const override;

private:
    template <class T>
    T lookup(const QMap<int, T>& values, int state) const;
    void layoutContent(QRectF* image, QRectF* title) const;
    // The title's advance and line height in the title font, measured again only when either
    // changes: a button repaints on every step of whatever moves over it.
    QSizeF titleMetrics(const QString& title) const;

    Type type_ = Type::Custom;
    QMap<int, QString> titles_;
    QMap<int, QColor> titleColors_;
    QMap<int, ImagePtr> images_;
    QMap<int, ImagePtr> backgrounds_;
    QFont font_;
    EdgeInsets contentInsets_, imageInsets_, titleInsets_;
    bool selected_ = false;
    TargetActions<Button, ControlEvent> targets_;
    mutable QString measuredTitle_;
    mutable QFont measuredFont_;
    mutable QSizeF measuredSize_;
};
