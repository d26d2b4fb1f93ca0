#include "Luvo/Common/LuvoRankCell.h"

#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kNameLabelFontSize = 15;
constexpr qreal kContributionLabelFontSize = 14;
constexpr qreal kRecieverNameLabelFontSize = 15;
constexpr qreal kLuckyIdLabelFontSize = 15;
constexpr qreal kOnLiveLabelFontSize = 14;
constexpr qreal kRankFontSize = 14;
constexpr qreal kRecievedNOLabelFontSize = 15;
constexpr qreal kAmountLabelFontSize = 14;
constexpr QRectF kRankImageViewFrame(10, 20, 20, 20);
constexpr QRectF kAvatarImageViewFrame(40, 8, 44, 44);
constexpr QRectF kNameLabelFrame(92, 8, 190, 20);
constexpr QRectF kRichLevelImageViewFrame(92, 34, 53.3, 13);
constexpr QRectF kActorLevelImageViewFrame(92, 34, 28.6, 13);
constexpr QRectF kLuckyIdLabelFrame(0, 32, 80, 15);
constexpr QRectF kOnLiveLabelFrame(250, 19, 42, 21);
constexpr QRectF kStarGiftImageViewFrame(45, 8, 18, 18);

constexpr qreal kCellWidth = 320;

Label* makeLabel(const QRectF& frame, qreal fontSize, const QColor& colour)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(colour);
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

QRectF centredAt(const QPointF& centre, const QSizeF& size)
{
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

LuvoRankCell::LuvoRankCell(const QString& reuseIdentifier) : TableViewCell(Style::Default, reuseIdentifier)
{
    setViewFrame(this, {0, 0, kCellWidth, kRowHeight});
    const qreal width = viewBounds(this).width();
    rankImageView_ = new ImageView(kRankImageViewFrame);
    ImageView* rankImage = rankImageView_;
    avatarImageView_ = new ImageView(kAvatarImageViewFrame);
    ViewLayer::of(avatarImageView_)->setCornerRadius(5);
    ViewLayer::of(avatarImageView_)->setMasksToBounds(true);
    avatarImageView_->setContentMode(ContentMode::ScaleAspectFill);
    nameLabel_ = makeLabel(kNameLabelFrame, kNameLabelFontSize, LuvoPalette::kDarkText);
    richLevelImageView_ = new ImageView(kRichLevelImageViewFrame);
    actorLevelImageView_ = new ImageView(kActorLevelImageViewFrame);
    for (ImageView* badge : {richLevelImageView_, actorLevelImageView_})
        badge->setContentMode(ContentMode::ScaleAspectFit);
    contributionLabel_ = makeLabel(QRectF(width - 100, 8, 90, 20), kContributionLabelFontSize, LuvoPalette::kAccent);
    contributionLabel_->setTextAlignment(Qt::AlignRight);
    recieverNameLabel_ = makeLabel(QRectF(width - 170, 8, 160, 15), kRecieverNameLabelFontSize, LuvoPalette::kDimText);
    recieverNameLabel_->setTextAlignment(Qt::AlignRight);
    luckyIdImageView_ = new ImageView(QRectF(viewFrame(actorLevelImageView_).right(), 34, 13, 13));
    luckyIdLabel_ = makeLabel(kLuckyIdLabelFrame, kLuckyIdLabelFontSize, LuvoPalette::kAccent);
    // Sized to its text: no room for an ellipsis to take.
    luckyIdLabel_->setLineBreakMode(LineBreakMode::Clip);
    onLiveLabel_ = makeLabel(kOnLiveLabelFrame, kOnLiveLabelFontSize, LuvoPalette::kAccent);
    onLiveLabel_->setText(localizedString(QStringLiteral("On live")));
    onLiveLabel_->setHidden(true);
    for (QWidget* view : std::initializer_list<QWidget*>{rankImage, avatarImageView_, nameLabel_, richLevelImageView_,
                                                         actorLevelImageView_, contributionLabel_, recieverNameLabel_,
                                                         luckyIdImageView_, luckyIdLabel_, onLiveLabel_})
        addSubview(contentView(), view);
    setSeparatorInset({0, 40, 0, 0});
}

void LuvoRankCell::setRankImageViewWithIndexPath(const IndexPath& indexPath)
{
    // A reused row may hold either badge.
    if (lblRank_) {
        removeFromSuperview(lblRank_);
        lblRank_ = nullptr;
    }
    removeFromSuperview(rankImageView_);
    const QPointF centre = viewCenter(rankImageView_);
    const int place = indexPath.row + 1;
    if (indexPath.row < 3) {
        addSubview(contentView(), rankImageView_);
        const ImagePtr medal = Image::imageNamed(QStringLiteral("%1r.png").arg(place));
        rankImageView_->setImage(medal);
        if (medal)
            setViewFrame(rankImageView_, centredAt(centre, medal->size()));
        return;
    }
    lblRank_ = makeLabel(centredAt(centre, QSizeF(20, 20)), kRankFontSize, Qt::white);
    lblRank_->setObjectName(QStringLiteral("lblRank"));
    lblRank_->setTextAlignment(Qt::AlignCenter);
    setViewBackgroundColor(lblRank_, LuvoPalette::kMuted);
    ViewLayer::of(lblRank_)->setCornerRadius(10);
    ViewLayer::of(lblRank_)->setMasksToBounds(true);
    lblRank_->setText(QString::number(place));
    addSubview(contentView(), lblRank_);
}

void LuvoRankCell::settingLuckIdImageView(const UserInfo& user)
{
    const std::shared_ptr<LuckyIdInfo> lucky = user.validId();
    if (isViewHidden(luckyIdImageView_) || !lucky)
        return;
    const qreal numberWidth = textWidth(luckyIdLabel_->text(), luckyIdLabel_->font());
    const bool pretty = lucky->idType == 1;
    const ImagePtr icon = Image::imageNamed(pretty           ? QStringLiteral("lucky")
                                            : lucky->isLight ? QStringLiteral("zunHao-isLight-yes")
                                                             : QStringLiteral("zunHao-isLight-no"));
    luckyIdLabel_->setTextColor(pretty ? LuvoPalette::kPrettyNumber : QColor(Qt::red));
    const ImageView* after = actorLevelImageView_->image() ? actorLevelImageView_ : richLevelImageView_;
    QRectF frame = viewFrame(luckyIdImageView_);
    frame = QRectF(viewFrame(after).right() + 3, frame.y(), pretty ? 13 : 30, frame.height());
    setViewFrame(luckyIdImageView_, frame);
    const QRectF number = viewFrame(luckyIdLabel_);
    setViewFrame(luckyIdLabel_, {frame.right() + 4, number.y(), numberWidth, number.height()});
    luckyIdImageView_->setImage(icon);
}

void LuvoRankCell::showLuckyIdOfUser(const UserInfo& user)
{
    const std::shared_ptr<LuckyIdInfo> lucky = user.validId();
    const bool wears = lucky && lucky->id >= 1;
    luckyIdImageView_->setHidden(!wears);
    luckyIdLabel_->setText(wears ? QString::number(lucky->id) : QStringLiteral(""));
    if (wears)
        settingLuckIdImageView(user);
}

LuvoRankGiftCell::LuvoRankGiftCell() : LuvoRankCell(kReuseIdentifier)
{
    QRectF picture = viewFrame(avatarImageView_);
    picture.moveLeft(10);
    setViewFrame(avatarImageView_, picture);
    setSeparatorInset({0, 64, 0, 0});
    QRectF name = viewFrame(nameLabel_);
    name.moveLeft(64);
    setViewFrame(nameLabel_, name);
    recievedNOLabel_ =
        makeLabel(QRectF(64, name.bottom() + 5, 120, 20), kRecievedNOLabelFontSize, LuvoPalette::kDimText);
    starGiftImageView_ = new ImageView(kStarGiftImageViewFrame);
    addSubview(contentView(), recievedNOLabel_);
    addSubview(contentView(), starGiftImageView_);
    QRectF actor = viewFrame(actorLevelImageView_);
    actor.moveLeft(280);
    setViewFrame(actorLevelImageView_, actor);
    QRectF rich = viewFrame(richLevelImageView_);
    rich.moveLeft(260);
    setViewFrame(richLevelImageView_, rich);
}

LuvoRankRenqiCell::LuvoRankRenqiCell() : LuvoRankCell(kReuseIdentifier)
{
    const qreal width = viewBounds(this).width();
    amountLabel_ = makeLabel(QRectF(width - 80, viewFrame(nameLabel_).bottom() + 3, 80, 20), kAmountLabelFontSize,
                             LuvoPalette::kDarkText);
    amountLabel_->setTextAlignment(Qt::AlignHCenter);
    auto* sun = new ImageView(QRectF(width - 50, 8, 20, 20));
    sun->setImage(Image::imageNamed(QStringLiteral("sun_colorful")));
    addSubview(contentView(), amountLabel_);
    addSubview(contentView(), sun);
}
