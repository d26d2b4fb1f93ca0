// One currency package on the recharge screen: the product's title on the left and its price,
// in the store's currency, on the button that buys it. The button's tag is the row; taps go to
// the target's handler. Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

#include <QLocale>
#include <QPointer>

#include <functional>

class JyIAPCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 44;

    // `onBuy` hears the price button's taps.
    JyIAPCell(const QString& reuseIdentifier, qreal width, const QLocale& priceLocale, QObject* target,
              std::function<void(Button*)> onBuy);

    void setTextAndPriceAndIndex(const QString& text, double price, int index);
    // The price as the row shows it (the currency format of the price locale).
    QString formattedPrice(double price) const;

    Label* lblPrice() const { return lblPrice_; }
    Button* btnBuy() const { return btnBuy_; }
    QWidget* hLine() const { return hLine_; }

private:
    QPointer<Label> lblPrice_;
    QPointer<Button> btnBuy_;
    QPointer<QWidget> hLine_;
    QLocale numberFormatter_;
};
