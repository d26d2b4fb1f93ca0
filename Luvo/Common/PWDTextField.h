// A password field: it starts hiding what is typed and shows an eye at its right edge that
// switches between hidden and shown text; the text keeps clear of the eye.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/text_input.h"

class PWDTextField : public TextField {
    Q_OBJECT
public:
    explicit PWDTextField(QWidget* parent = nullptr);

    Button* show1Button() const { return show1Button_; }
    Button* show2Button() const { return show2Button_; }
    void show1ButtonClicked();
    void show2ButtonClicked();

    QRectF textRectForBounds(const QRectF& bounds) const override;
    QRectF editingRectForBounds(const QRectF& bounds) const override;
    QRectF clearButtonRectForBounds(const QRectF& bounds) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Button* makeEye(const QString& normal, const QString& pressed);
    void placeEyes();

    Button* show1Button_;
    Button* show2Button_;
};
