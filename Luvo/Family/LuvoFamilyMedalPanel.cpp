#include "Luvo/Family/LuvoFamilyMedalPanel.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace {

constexpr qreal kMedalImageViewFontSize = 10;
constexpr int kMedalImageViewGrey = 117;
constexpr qreal kMedalValidityLabelFontSize = 13;
constexpr int kMedalValidityLabelGrey = 129;
constexpr QRectF kMedalImageViewFrame(10, 14, 30, 15);
constexpr QRectF kMedalValidityLabelFrame(90, 12, 150, 20);
constexpr QRectF kMedalBuyBtnFrame(240, 8, 70, 28);
constexpr qreal kMedalBuyBtnTitleFontSize = 14;
constexpr qreal kFontSize = 10;

const QColor kGreyTitleColour(117, 117, 117);

Label* panelLabel(const QRectF& frame, QWidget* parent, qreal fontSize, int grey, const char* name)
{
    auto* label = new Label(frame);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(QColor(grey, grey, grey));
    setViewBackgroundColor(label, Qt::transparent);
    addSubview(parent, label);
    return label;
}

} // namespace

LuvoFamilyMedalPanel::LuvoFamilyMedalPanel(const QRectF& frame) : View(frame)
{
    setObjectName(QStringLiteral("myMedalView"));
    medalImageView_ = new ImageView(kMedalImageViewFrame);
    addSubview(this, medalImageView_);
    medalTitleLable_ =
        panelLabel(kMedalImageViewFrame, this, kMedalImageViewFontSize, kMedalImageViewGrey, "medalTitleLable");
    medalTitleLable_->setTextAlignment(Qt::AlignCenter);
    medalValidityLabel_ = panelLabel(kMedalValidityLabelFrame, this, kMedalValidityLabelFontSize,
                                     kMedalValidityLabelGrey, "medalValidityLabel");
    medalBuyBtn_ = new Button(kMedalBuyBtnFrame);
    medalBuyBtn_->setObjectName(QStringLiteral("medalBuyBtn"));
    medalBuyBtn_->setTitleFont(systemFontOfSize(kMedalBuyBtnTitleFontSize));
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        medalBuyBtn_, QStringLiteral("Login-&-Register_btn2_normal"), QStringLiteral("Login-&-Register_btn2_pressed"));
    medalBuyBtn_->setTitleColorForState(LuvoPalette::kAccent);
    medalBuyBtn_->setTitleColorForState(LuvoPalette::kAccent, ControlStateHighlighted);
    medalBuyBtn_->addTarget(this, [this](Button*) {
        if (onBuy)
            onBuy();
    });
    addSubview(this, medalBuyBtn_);
}

qreal LuvoFamilyMedalPanel::badgeWidth(const QString& medalTitle)
{
    return std::max(textWidth(medalTitle, systemFontOfSize(kFontSize)), qreal(14)) + 16;
}

void LuvoFamilyMedalPanel::fitBadge(const QString& medalTitle)
{
    QRectF title = viewFrame(medalTitleLable_);
    title.setWidth(badgeWidth(medalTitle));
    setViewFrame(medalTitleLable_, title);
    // The artwork lies behind the title.
    setViewFrame(medalImageView_, title);
}

void LuvoFamilyMedalPanel::showMedal(const LuvoFamilyMedalLook& look)
{
    medalTitleLable_->setText(look.title);
    medalTitleLable_->setTextColor(look.lit ? kLitTitleColour : kGreyTitleColour);
    medalImageView_->setImage(
        Image::imageNamed(look.lit ? QStringLiteral("family_medal") : QStringLiteral("family_medal_gray")));
    medalValidityLabel_->setText(look.validity);
    if (!look.buyTitle.isNull())
        medalBuyBtn_->setTitleForState(look.buyTitle);
    setViewHidden(medalBuyBtn_, look.buyTitle.isNull());
}
