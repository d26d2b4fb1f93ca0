// Small widgets of the account screens: text fields whose clear button sits further left, a
// button that underlines its title, a table cell whose text starts 50 points in, and the screens'
// grey background.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"

class NameTextFieldWithClearButton : public TextField {
    Q_OBJECT
public:
    using TextField::TextField;
    QRectF textRectForBounds(const QRectF& bounds) const override;
    QRectF clearButtonRectForBounds(const QRectF& bounds) const override;
};

class PasswordTextFieldWithClearButton : public TextField {
    Q_OBJECT
public:
    using TextField::TextField;
    QRectF textRectForBounds(const QRectF& bounds) const override;
    QRectF clearButtonRectForBounds(const QRectF& bounds) const override;
};

class UIUnderlinedButton : public Button {
    Q_OBJECT
public:
    using Button::Button;
    // The underline's two ends, in the button's points.
    QLineF underline() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Paints an account screen's root and, through the style sheet, what it holds in the forms' grey
// (`LuvoPalette::kFormBackground`); main thread.
void setFormBackground(QWidget* root);

class MyTableCell : public TableViewCell {
    Q_OBJECT
public:
    using TableViewCell::TableViewCell;
    void layoutSubviews() override;
};
