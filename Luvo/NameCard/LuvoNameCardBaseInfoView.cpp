#include "Luvo/NameCard/LuvoNameCardBaseInfoView.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/NameCard/LuvoNameCardDataSource.h"
#include "Luvo/NameCard/LuvoNameCardStyle.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

namespace {

constexpr qreal kNicknameLabelFontSize = 18;
constexpr qreal kIDLabelFontSize = 13;
constexpr qreal kCityLabelFontSize = 13;
constexpr qreal kLevelTextFontSize = 10;
constexpr QRectF kNicknameLabelFrame(10, 8, 200, 22);
constexpr QRectF kGenderImageFrame(80, 12, 14, 14);
constexpr QRectF kFamilyMedalButtonFrame(110, 11, 40, 16);
constexpr qreal kFamilyMedalButtonTitleFontSize = 10;
const QColor kFamilyMedalButtonBackground(240, 150, 60);
constexpr QRectF kIDLabelFrame(10, 36, 120, 18);
constexpr QRectF kCityLabelFrame(140, 36, 150, 18);
constexpr qreal kNameWidthFontSize = 18;
// A level row from the left: the level, the bar, the next level greyed, the amount still needed,
// which ends at the row's right edge.
constexpr qreal kLevelIconLeft = 10;
constexpr QSizeF kLevelIconSize(30, 15);
constexpr qreal kLevelGap = 6;
constexpr qreal kLevelTextGap = 4;
constexpr qreal kLevelTextRight = 316;
constexpr qreal kLevelTextWidth = 80;

// The amount still needed is written whole: a longer text than the row was drawn for takes its
// room from the bar.
void fitLevelRow(JyProgressView* bar, ImageView* next, Label* text)
{
    const qreal width = qMax(kLevelTextWidth, namecard_style::textWidth(text->text(), text->font()));
    QRectF label = viewFrame(text);
    label.setLeft(kLevelTextRight - width);
    label.setWidth(width);
    setViewFrame(text, label);
    QRectF nextFrame = viewFrame(next);
    nextFrame.moveLeft(label.left() - kLevelTextGap - kLevelIconSize.width());
    setViewFrame(next, nextFrame);
    QRectF barFrame = viewFrame(bar);
    barFrame.setRight(nextFrame.left() - kLevelGap);
    setViewFrame(bar, barFrame);
}

} // namespace

LuvoNameCardBaseInfoView::LuvoNameCardBaseInfoView(const QRectF& frame) : View(frame)
{
    namecard_style::styleSection(this, "baseInfoBGView");

    lblNickname_ = namecard_style::makeLabel(kNicknameLabelFrame, this, kNicknameLabelFontSize, LuvoPalette::kDarkText,
                                             "lblNickname");
    imgGender_ = new ImageView(kGenderImageFrame, this);
    imgGender_->setObjectName(QStringLiteral("imgGender"));
    btnFamilyMedal_ = new Button(kFamilyMedalButtonFrame, this);
    btnFamilyMedal_->setObjectName(QStringLiteral("btnFamilyMedal"));
    btnFamilyMedal_->setTitleFont(systemFontOfSize(kFamilyMedalButtonTitleFontSize));
    btnFamilyMedal_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(btnFamilyMedal_, kFamilyMedalButtonBackground);
    ViewLayer::of(btnFamilyMedal_)->setCornerRadius(3);
    btnFamilyMedal_->addTarget(this, [this](Button*) {
        if (onFamilyMedal)
            onFamilyMedal();
    });
    setViewHidden(btnFamilyMedal_, true);
    lblID_ = namecard_style::makeLabel(kIDLabelFrame, this, kIDLabelFontSize, LuvoPalette::kSecondaryText, "lblID");
    lblCity_ =
        namecard_style::makeLabel(kCityLabelFrame, this, kCityLabelFontSize, LuvoPalette::kSecondaryText, "lblCity");

    const auto levelRow = [this](qreal y, ImageView*& icon, JyProgressView*& bar, ImageView*& next, Label*& text,
                                 const char* barName, const char* textName) {
        icon = new ImageView(QRectF(QPointF(kLevelIconLeft, y), kLevelIconSize), this);
        icon->setContentMode(ContentMode::ScaleAspectFit);
        bar = new JyProgressView(QRectF(kLevelIconLeft + kLevelIconSize.width() + kLevelGap, y + 4, 0, 7), this);
        bar->setObjectName(QString::fromLatin1(barName));
        next = new ImageView(QRectF(QPointF(0, y), kLevelIconSize), this);
        next->setContentMode(ContentMode::ScaleAspectFit);
        text = namecard_style::makeLabel(QRectF(0, y - 1, 0, 17), this, kLevelTextFontSize, LuvoPalette::kSecondaryText,
                                         textName);
        fitLevelRow(bar, next, text);
        bar->awakeFromNib();
    };
    levelRow(60, levelImageView_, levelProgressView_, nextLeveImageView_, lblLevelExplaination_, "levelProgressView",
             "lblLevelExplaination");
    levelRow(82, richImageView_, richProgressView_, nextRichImageView_, lblRichExplaination_, "richProgressView",
             "lblRichExplaination");
}

void LuvoNameCardBaseInfoView::showUser(const UserDetailInfo& user, const QList<std::shared_ptr<MedalInfo>>& medals)
{
    const bool male = user.gender == 1;
    imgGender_->setImage(Image::imageNamed(male ? QStringLiteral("men-1") : QStringLiteral("women-1")));
    lblNickname_->setText(user.nickname);
    const qreal nameWidth =
        qMin<qreal>(namecard_style::textWidth(user.nickname, systemFontOfSize(kNameWidthFontSize)), 200);
    QRectF name = viewFrame(lblNickname_);
    name.setWidth(nameWidth);
    setViewFrame(lblNickname_, name);
    QRectF gender = viewFrame(imgGender_);
    gender.moveLeft(int(name.x() + nameWidth + 5));
    setViewFrame(imgGender_, gender);

    // Only the first medal counts, and only a family medal shows.
    if (medals.isEmpty() || medals.first()->medalType != 1) {
        setViewHidden(btnFamilyMedal_, true);
    } else {
        const QString title = medals.first()->medalTitle;
        btnFamilyMedal_->setTitleForState(title);
        const qreal width =
            qMax<qreal>(namecard_style::textWidth(title, systemFontOfSize(kFamilyMedalButtonTitleFontSize)), 14) + 16;
        QRectF medal = viewFrame(btnFamilyMedal_);
        medal.setX(gender.right() + 12);
        medal.setWidth(width);
        setViewFrame(btnFamilyMedal_, medal);
        setViewHidden(btnFamilyMedal_, false);
    }

    showNumber(user);
    lblCity_->setText(LuvoTools::getCityByCityId(user.city));

    levelImageView_->setImage(LuvoIconManager::getActorLevelIcon(user.actorLevel));
    if (const ImagePtr next = LuvoIconManager::getActorLevelIcon(user.actorLevel + 1))
        nextLeveImageView_->setImage(ImageTools::convertToGrayscale(*next));
    richImageView_->setImage(LuvoIconManager::getRichLevelIcon(user.richLevel));
    if (const ImagePtr next = LuvoIconManager::getRichLevelIcon(user.richLevel + 1))
        nextRichImageView_->setImage(ImageTools::convertToGrayscale(*next));
    lblLevelExplaination_->setText(LuvoNameCardDataSource::needAmountText(user.actorMax - user.earnTotal));
    lblRichExplaination_->setText(LuvoNameCardDataSource::needAmountText(user.richMax - user.consumeTotal));
    // The bars take their widths before their fractions are drawn in them.
    fitLevelRow(levelProgressView_, nextLeveImageView_, lblLevelExplaination_);
    fitLevelRow(richProgressView_, nextRichImageView_, lblRichExplaination_);
    levelProgressView_->setPercent(LuvoNameCardDataSource::levelFraction(user.earnTotal, user.actorMin, user.actorMax));
    richProgressView_->setPercent(LuvoNameCardDataSource::levelFraction(user.consumeTotal, user.richMin, user.richMax));
}

void LuvoNameCardBaseInfoView::showNumber(const UserDetailInfo& user)
{
    const std::shared_ptr<LuckyIdInfo> lucky = user.validId();
    QRectF id = viewFrame(lblID_);
    delete viewWithTag(this, kTagIdBadge);
    if (!lucky || lucky->id < 1) {
        lblID_->setText(QStringLiteral("ID：%1").arg(user.userId));
        lblID_->setTextColor(LuvoPalette::kSecondaryText);
        id.moveLeft(10);
    } else {
        auto* badge = new ImageView(QRectF(10, id.y() + 4, 13, 13), this);
        badge->setObjectName(QStringLiteral("idBadge"));
        setViewTag(badge, kTagIdBadge);
        badge->setContentMode(ContentMode::ScaleAspectFit);
        if (lucky->idType == 1) {
            badge->setImage(Image::imageNamed(QStringLiteral("lucky")));
            lblID_->setTextColor(LuvoPalette::kPrettyNumber);
        } else {
            badge->setImage(Image::imageNamed(lucky->isLight != 0 ? QStringLiteral("zunHao-isLight-yes")
                                                                  : QStringLiteral("zunHao-isLight-no")));
            QRectF frame = viewFrame(badge);
            frame.setWidth(30);
            setViewFrame(badge, frame);
            lblID_->setTextColor(Qt::red);
        }
        badge->show();
        lblID_->setText(QString::number(lucky->id));
        id.moveLeft(viewFrame(badge).right() + 3);
    }
    id.setWidth(namecard_style::textWidth(lblID_->text(), lblID_->font()));
    setViewFrame(lblID_, id);
    QRectF city = viewFrame(lblCity_);
    city.moveLeft(id.x() + id.width() + 15);
    setViewFrame(lblCity_, city);
}
