#include "Luvo/Common/LuvoAttentionListCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/string_table.h"

namespace {

constexpr qreal kNameLabelFontSize = 15;
constexpr qreal kLuckyIdLabelFontSize = 12;
constexpr qreal kOnLiveLabelFontSize = 13;

// The row's layout, in points of a 320 x 60 row.
constexpr QRectF kHeadFrame{10, 7.5, 45, 45};
constexpr QRectF kNameFrame{65, 9, 160, 20};
constexpr QRectF kActorBadgeFrame{65, 34, 30, 15};
constexpr QRectF kRichBadgeFrame{97, 34, 30, 15};
constexpr QRectF kLuckyBadgeFrame{127, 33.5, 13, 16};
constexpr QRectF kLuckyNumberFrame{144, 33.5, 60, 16};
constexpr QRectF kOnLiveFrame{232, 20, 60, 20};
constexpr QRectF kArrowFrame{300, 23.5, 8, 13};

} // namespace

LuvoAttentionListCell::LuvoAttentionListCell() : TableViewCell(Style::Default, kReuseIdentifier)
{
    setViewFrame(this, {0, 0, 320, kRowHeight});
    View* content = contentView();
    headIconButton_ = new Button(kHeadFrame);
    headIconButton_->setObjectName(QStringLiteral("headIconButton"));
    headIconButton_->addTarget(this, [this](Button* sender) { onHeadIconButtonClicked(sender); });
    nameLabel_ = new Label(kNameFrame);
    nameLabel_->setFont(systemFontOfSize(kNameLabelFontSize));
    nameLabel_->setTextColor(LuvoPalette::kDarkText);
    actorLevelImageView_ = new ImageView(kActorBadgeFrame);
    richLevelImageView_ = new ImageView(kRichBadgeFrame);
    for (ImageView* badge : {actorLevelImageView_, richLevelImageView_})
        badge->setContentMode(ContentMode::ScaleAspectFit);
    luckyIdImageView_ = new ImageView(kLuckyBadgeFrame);
    luckyIdImageView_->setContentMode(ContentMode::ScaleAspectFit);
    luckyIdLabel_ = new Label(kLuckyNumberFrame);
    luckyIdLabel_->setFont(boldSystemFontOfSize(kLuckyIdLabelFontSize));
    // Sized to its text: no room for an ellipsis to take.
    luckyIdLabel_->setLineBreakMode(LineBreakMode::Clip);
    onLiveLabel_ = new Label(kOnLiveFrame);
    onLiveLabel_->setFont(systemFontOfSize(kOnLiveLabelFontSize));
    onLiveLabel_->setTextAlignment(Qt::AlignRight);
    arrowImageView_ = new ImageView(kArrowFrame);
    arrowImageView_->setImage(Image::imageNamed(QStringLiteral("attention_arrow")));
    lineView_ = new View(QRectF(0, kRowHeight - 1, 320, 1));
    for (QWidget* view :
         std::initializer_list<QWidget*>{headIconButton_, nameLabel_, actorLevelImageView_, richLevelImageView_,
                                         luckyIdImageView_, luckyIdLabel_, onLiveLabel_, arrowImageView_, lineView_})
        addSubview(content, view);
}

LuvoAttentionListCell* LuvoAttentionListCell::loadFromNib()
{
    auto* cell = new LuvoAttentionListCell;
    cell->awakeFromNib();
    return cell;
}

void LuvoAttentionListCell::awakeFromNib()
{
    ViewLayer::of(headIconButton_)->setCornerRadius(5);
    ViewLayer::of(headIconButton_)->setMasksToBounds(true);
    onLiveLabel_->setText(localizedString(QStringLiteral("On live")));
    onLiveLabel_->setTextColor(LuvoPalette::kAccent);
    QRectF line = viewFrame(lineView_);
    setViewFrame(lineView_, {line.x(), viewFrame(this).height() - 0.6, line.width(), 0.6});
    setViewBackgroundColor(lineView_, LuvoPalette::kHairline);
}

void LuvoAttentionListCell::settingCellContent(const UserInfo& user)
{
    const ImagePtr placeholder = Image::imageNamed(user.gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen"));
    WebImage::setImageWithURL(headIconButton_, user.portrait_path_128, placeholder);
    actorLevelImageView_->setImage(LuvoIconManager::getActorLevelIcon(user.actorLevel));
    richLevelImageView_->setImage(LuvoIconManager::getRichLevelIcon(user.richLevel));
    nameLabel_->setText(user.nickname);
    setViewTag(this, user.userId);

    const std::shared_ptr<LuckyIdInfo> lucky = user.validId();
    const int number = lucky ? lucky->id : 0;
    if (number <= 0) {
        setViewHidden(luckyIdImageView_, true);
        luckyIdLabel_->setText(QStringLiteral(""));
    } else {
        setViewHidden(luckyIdImageView_, false);
        luckyIdLabel_->setText(QString::number(number));
        settingLuckIdImageView(user);
    }
    setViewHidden(onLiveLabel_, user.liveType == 0);
}

void LuvoAttentionListCell::settingLuckIdImageView(const UserInfo& user)
{
    const std::shared_ptr<LuckyIdInfo> lucky = user.validId();
    if (isViewHidden(luckyIdImageView_) || !lucky)
        return;
    const qreal textWidth = ::textWidth(luckyIdLabel_->text(), luckyIdLabel_->font());
    const bool pretty = lucky->idType == 1;
    const ImagePtr badge = Image::imageNamed(pretty           ? QStringLiteral("lucky")
                                             : lucky->isLight ? QStringLiteral("zunHao-isLight-yes")
                                                              : QStringLiteral("zunHao-isLight-no"));
    const qreal badgeWidth = pretty ? 13 : 30;
    luckyIdLabel_->setTextColor(pretty ? LuvoPalette::kPrettyNumber : QColor(Qt::red));
    const QRectF wealth = viewFrame(richLevelImageView_);
    QRectF frame = viewFrame(luckyIdImageView_);
    frame = QRectF(wealth.right(), frame.y(), badgeWidth, frame.height());
    setViewFrame(luckyIdImageView_, frame);
    const QRectF number = viewFrame(luckyIdLabel_);
    setViewFrame(luckyIdLabel_, {frame.right() + 4, number.y(), textWidth, number.height()});
    luckyIdImageView_->setImage(badge);
}

void LuvoAttentionListCell::onHeadIconButtonClicked(Button*)
{
    const int userId = viewTag(this);
    callOptional(delegate_.get(), [userId](LuvoAttentionListCellDelegate& d) { d.headIconButtonClicked(userId); });
}
