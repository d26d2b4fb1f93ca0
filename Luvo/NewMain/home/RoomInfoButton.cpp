#include "Luvo/NewMain/home/RoomInfoButton.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/string_table.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kOnlineCountLabelFontSize = 10;
constexpr qreal kNickNameLabelFontSize = 10;
constexpr qreal kNearbyNickNameFontSize = 11;
constexpr qreal kNearbyOnlineCountFontSize = 11;
const QColor kStripBackground(0, 0, 0, int(255 * 0.45));
constexpr QRectF kLiveImageViewFrame(1, 1, 14, 14);
constexpr QRectF kOnlineCountLabelFrame(15, 1, 40, 14);
constexpr QRectF kNickNameLabelFrame(54, 1, 97, 14);
constexpr QRectF kBadgeImageViewFrame(0, 0, 27, 27);

constexpr qreal kStripTop = 99;
constexpr qreal kStripHeight = 16;

} // namespace

Label* tileLabel(const QRectF& frame, int fontSize, const QColor& color)
{
    auto* label = new Label(frame);
    QFont font = label->font();
    font.setPixelSize(fontSize);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

QString roomTilePicture(const UserRoomInfo& info)
{
    return info.poster_path_272.isEmpty() ? info.portrait_path_256 : info.poster_path_272;
}

QString RoomInfoButton::liveImageName(int liveType)
{
    switch (liveType) {
    case 0: return QStringLiteral("home_rest_icon");
    case 1: return QStringLiteral("home_play_icon");
    case 2: return QStringLiteral("home_shoot_icon");
    case 3: return QStringLiteral("home_live_icon");
    default: return {};
    }
}

QString RoomInfoButton::badgeImageName(int icon)
{
    switch (icon) {
    case 9: return QStringLiteral("home_hd_label");
    case 6: return QStringLiteral("home_star_bg");
    case 3: return QStringLiteral("home_new_bg");
    default: return {};
    }
}

RoomInfoButton::RoomInfoButton(const QRectF& frame, QWidget* parent) : JyButton(parent)
{
    setViewFrame(this, frame);
    const qreal width = frame.width();
    headImageView_ = new ImageView(QRectF(0, 0, width, frame.height()));
    headImageView_->setObjectName(QStringLiteral("headImageView"));
    headImageView_->setContentMode(ContentMode::ScaleAspectFill);
    setClipsToBounds(headImageView_, true);
    addSubview(this, headImageView_);

    auto* strip = new ImageView(QRectF(0, kStripTop, width, kStripHeight));
    setViewBackgroundColor(strip, kStripBackground);
    addSubview(this, strip);
    liveImageView_ = new ImageView(kLiveImageViewFrame);
    liveImageView_->setContentMode(ContentMode::ScaleAspectFit);
    addSubview(strip, liveImageView_);
    onlineCountLabel_ = tileLabel(kOnlineCountLabelFrame, kOnlineCountLabelFontSize, Qt::white);
    addSubview(strip, onlineCountLabel_);
    nickNameLabel_ = tileLabel(kNickNameLabelFrame, kNickNameLabelFontSize, Qt::white);
    nickNameLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addSubview(strip, nickNameLabel_);

    badgeImageView_ = new ImageView(kBadgeImageViewFrame);
    setViewHidden(badgeImageView_, true);
    addSubview(this, badgeImageView_);
    for (QWidget* view : {static_cast<QWidget*>(headImageView_.data()), static_cast<QWidget*>(strip),
                          static_cast<QWidget*>(badgeImageView_.data())})
        setUserInteractionEnabled(view, false);
}

void RoomInfoButton::setContentWithInfo(const std::shared_ptr<UserRoomInfo>& info)
{
    if (!info)
        return;
    WebImage::setImageWithURL(headImageView_, roomTilePicture(*info), Image::imageNamed(QStringLiteral("bg-1")));
    nickNameLabel_->setText(info->nickname);
    // A reused tile must not keep the previous room's live picture for an unknown state: such a
    // room shows none.
    liveImageName_ = liveImageName(info->liveType);
    liveImageView_->setImage(liveImageName_.isEmpty() ? ImagePtr() : Image::imageNamed(liveImageName_));
    onlineCountLabel_->setText(info->liveType == 0 ? QString() : QString::asprintf("%d", info->onlineCount));
    const QString badge = badgeImageName(info->icon);
    setViewHidden(badgeImageView_, badge.isEmpty());
    if (!badge.isEmpty())
        badgeImageView_->setImage(Image::imageNamed(badge));
}

NearPeopleButton::NearPeopleButton(const QRectF& frame, QWidget* parent) : JyButton(parent)
{
    setViewFrame(this, frame);
    const qreal width = frame.width();
    headImageView_ = new ImageView(QRectF(0, 0, 57, frame.height()));
    headImageView_->setContentMode(ContentMode::ScaleAspectFill);
    setClipsToBounds(headImageView_, true);
    setUserInteractionEnabled(headImageView_, false);
    addSubview(this, headImageView_);
    nickNameLabel_ = tileLabel(QRectF(59, 3, width - 59, 17), kNearbyNickNameFontSize, LuvoPalette::kSecondaryText);
    addSubview(this, nickNameLabel_);
    onlineCountLabel_ = tileLabel(QRectF(59, 20, width - 59, 17), kNearbyOnlineCountFontSize, LuvoPalette::kDimText);
    addSubview(this, onlineCountLabel_);
}

void NearPeopleButton::setContentWithInfo(const std::shared_ptr<UserRoomInfo>& info)
{
    if (!info)
        return;
    WebImage::setImageWithURL(headImageView_, roomTilePicture(*info), Image::imageNamed(QStringLiteral("bg-1")));
    nickNameLabel_->setText(info->nickname);
    onlineCountLabel_->setText(
        localizedString(QStringLiteral("%d人")).replace(QLatin1String("%d"), QString::number(info->onlineCount)));
}
