// The family home page's medal panel for a member: the medal's artwork with its title over it,
// the validity line and the buy (or renew) button, which reports its tap. It draws one medal
// record; what the record says (worn, grey, permanent) is the screen's to decide.
//
//   medalPanel_ = new LuvoFamilyMedalPanel(QRectF(0, 0, 320, 44));
//   medalPanel_->onBuy = [this] { ... };
//   medalPanel_->fitBadge(familyMedal->medalTitle);
//   medalPanel_->showMedal({title, true, validity, localizedString("Renewal")});
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QColor>
#include <QString>

#include <functional>

class Button;
class ImageView;
class Label;

struct LuvoFamilyMedalLook {
    QString title;
    bool lit = true;  // the medal's own colours; false: the grey of a medal not held
    QString validity; // the line beside the medal
    QString buyTitle; // the button's title; null: no button
};

class LuvoFamilyMedalPanel : public View {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 44;
    // A medal title's colour on its artwork.
    static inline const QColor kLitTitleColour{130, 81, 17};

    // The badge's width for a medal title (the purchase dialog shows the same badge).
    static qreal badgeWidth(const QString& medalTitle);

    explicit LuvoFamilyMedalPanel(const QRectF& frame);

    // The badge (artwork and title) as wide as the family medal's name needs.
    void fitBadge(const QString& medalTitle);
    void showMedal(const LuvoFamilyMedalLook& look);

    std::function<void()> onBuy;

    Label* titleLabel() const { return medalTitleLable_; }
    Label* validityLabel() const { return medalValidityLabel_; }
    Button* buyButton() const { return medalBuyBtn_; }

private:
    ImageView* medalImageView_ = nullptr;
    Label* medalTitleLable_ = nullptr;
    Label* medalValidityLabel_ = nullptr;
    Button* medalBuyBtn_ = nullptr;
};
