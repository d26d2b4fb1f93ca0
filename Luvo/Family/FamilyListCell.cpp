#include "Luvo/Family/FamilyListCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/view.h"

namespace {

constexpr int kCaptionGrey = 79;
constexpr int kValueGrey = 129;
constexpr qreal kLabelFontSize = 12;
constexpr QRectF kNameLabelFrame(7, 105, 131, 14);
constexpr qreal kNameLabelFontSize = 14;
const QColor kNameLabelText(79, 79, 79);

Label* cardLabel(const QRectF& frame, int grey)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(kLabelFontSize));
    label->setTextColor(QColor(grey, grey, grey));
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

} // namespace

FamilyInfoButton::FamilyInfoButton(const QRectF& frame, QWidget* parent) : Button(parent)
{
    setViewFrame(this, frame);
    setViewBackgroundColor(this, Qt::white);
    ViewLayer::of(this)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(this)->setBorderColor(LuvoPalette::kHairline);
    posterImageView_ = new ImageView(QRectF(0, 0, kWidth, 95));
    posterImageView_->setObjectName(QStringLiteral("posterImageView"));
    posterImageView_->setContentMode(ContentMode::ScaleAspectFill);
    setClipsToBounds(posterImageView_, true);
    addSubview(this, posterImageView_);
    nameLabel_ = new Label(kNameLabelFrame);
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    nameLabel_->setTextColor(kNameLabelText);
    setViewBackgroundColor(nameLabel_, Qt::transparent);
    addSubview(this, nameLabel_);
    const qreal nameBottom = 105 + 14;
    auto* line = new View(QRectF(7, nameBottom + 8, 131, LuvoPalette::kHairlineWidth));
    setViewBackgroundColor(line, LuvoPalette::kHairline);
    addSubview(this, line);
    const char* const captions[] = {textKey("Family Leader"), textKey("Actor"), textKey("Members")};
    QPointer<Label>* titles[] = {&leaderLabel_, &actorLabel_, &memberLabel_};
    QPointer<Label>* values[] = {&leaderNameLabel_, &actorCountLabel_, &memberCountLabel_};
    qreal y = nameBottom + 16;
    for (int i = 0; i < 3; ++i) {
        Label* caption = cardLabel(QRectF(7, y, 40, 12), kCaptionGrey);
        caption->setText(localizedString(QString::fromUtf8(captions[i])) + QStringLiteral("："));
        addSubview(this, caption);
        *titles[i] = caption;
        Label* value = cardLabel(QRectF(47, y, kWidth - 7 - 47, 12), kValueGrey);
        addSubview(this, value);
        *values[i] = value;
        y += 12 + 3;
    }
    for (QWidget* view : subviews(this))
        setUserInteractionEnabled(view, false);
}

void FamilyInfoButton::setContentWithInfo(const std::shared_ptr<FamilyInfo>& info)
{
    if (!info)
        return;
    WebImage::setImageWithURL(posterImageView_, info->familyPosterUrl, Image::imageNamed(QStringLiteral("bg-1")));
    nameLabel_->setText(info->familyName);
    leaderNameLabel_->setText(info->familyLeader);
    actorCountLabel_->setText(QString::number(info->actorCount));
    memberCountLabel_->setText(QString::number(info->memberCount));
}

FamilyListCell::FamilyListCell() : TableViewCell(Style::Default, kReuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::transparent);
    leftButton_ = new FamilyInfoButton(QRectF(10, 0, FamilyInfoButton::kWidth, FamilyInfoButton::kHeight));
    leftButton_->setObjectName(QStringLiteral("leftFamilyButton"));
    rightButton_ = new FamilyInfoButton(QRectF(165, 0, FamilyInfoButton::kWidth, FamilyInfoButton::kHeight));
    rightButton_->setObjectName(QStringLiteral("rightFamilyButton"));
    addSubview(contentView(), leftButton_);
    addSubview(contentView(), rightButton_);
}
