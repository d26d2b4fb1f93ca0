#include "Luvo/Common/PWDTextField.h"

PWDTextField::PWDTextField(QWidget* parent) : TextField(parent)
{
    // Made once, not on every draw, so a field drawn again does not pile up eyes.
    show1Button_ = makeEye(QStringLiteral("enroll_show1_btn_normal"), QStringLiteral("enroll_show1_btn_pressed"));
    show1Button_->setObjectName(QStringLiteral("show1Button"));
    show2Button_ = makeEye(QStringLiteral("enroll_show2_btn_normal"), QStringLiteral("enroll_show2_btn_pressed"));
    show2Button_->setObjectName(QStringLiteral("show2Button"));
    setViewHidden(show2Button_, true);
    show1Button_->addTarget(this, [this](Button*) { show1ButtonClicked(); });
    show2Button_->addTarget(this, [this](Button*) { show2ButtonClicked(); });
    setSecureTextEntry(true);
}

Button* PWDTextField::makeEye(const QString& normal, const QString& pressed)
{
    auto* button = new Button;
    button->setImageForState(Image::imageNamed(normal));
    button->setImageForState(Image::imageNamed(pressed), ControlStateHighlighted);
    button->setImageEdgeInsets({5, 0, 5, 7});
    addSubview(this, button);
    return button;
}

void PWDTextField::placeEyes()
{
    const qreal width = viewFrame(this).width();
    setViewFrame(show1Button_, {width - 50, 0, 50, 40});
    setViewFrame(show2Button_, {width - 50, 0, 50, 40});
}

void PWDTextField::resizeEvent(QResizeEvent* event)
{
    TextField::resizeEvent(event);
    placeEyes();
}

void PWDTextField::show1ButtonClicked()
{
    setViewHidden(show2Button_, false);
    setViewHidden(show1Button_, true);
    setSecureTextEntry(!isSecureTextEntry());
}

void PWDTextField::show2ButtonClicked()
{
    setViewHidden(show2Button_, true);
    setViewHidden(show1Button_, false);
    setSecureTextEntry(!isSecureTextEntry());
}

QRectF PWDTextField::textRectForBounds(const QRectF& bounds) const
{
    return {bounds.x() + 10, bounds.y(), bounds.width() - 80, bounds.height()};
}

QRectF PWDTextField::editingRectForBounds(const QRectF& bounds) const
{
    return textRectForBounds(bounds);
}

QRectF PWDTextField::clearButtonRectForBounds(const QRectF& bounds) const
{
    return {bounds.width() - 80, bounds.y() + 8, 26, 26};
}
