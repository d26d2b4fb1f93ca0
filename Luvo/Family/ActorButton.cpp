#include "Luvo/Family/ActorButton.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/NewMain/home/RoomInfoButton.h"

#include "platform/uikit/view.h"

namespace {

constexpr QRectF kBadgeImageViewFrame(0, 0, 27, 27);
constexpr QRectF kLiveImageViewFrame(81, 58, 14, 14);

} // namespace

ActorButton::ActorButton(const QRectF& frame, QWidget* parent) : JyButton(parent)
{
    setViewFrame(this, frame);
    posterImageView_ = new ImageView(QRectF(QPointF(0, 0), frame.size()));
    posterImageView_->setObjectName(QStringLiteral("posterImageView"));
    posterImageView_->setContentMode(ContentMode::ScaleAspectFill);
    setClipsToBounds(posterImageView_, true);
    addSubview(this, posterImageView_);
    badgeImageView_ = new ImageView(kBadgeImageViewFrame);
    setViewHidden(badgeImageView_, true);
    addSubview(this, badgeImageView_);
    liveImageView_ = new ImageView(kLiveImageViewFrame);
    liveImageView_->setContentMode(ContentMode::ScaleAspectFit);
    setViewHidden(liveImageView_, true);
    addSubview(this, liveImageView_);
    for (QWidget* view : {static_cast<QWidget*>(posterImageView_.data()), static_cast<QWidget*>(badgeImageView_.data()),
                          static_cast<QWidget*>(liveImageView_.data())})
        setUserInteractionEnabled(view, false);
}

void ActorButton::setContentWithInfo(const std::shared_ptr<UserRoomInfo>& info)
{
    if (!info)
        return;
    // The poster only: a host without one shows the placeholder.
    WebImage::setImageWithURL(posterImageView_, info->poster_path_272, Image::imageNamed(QStringLiteral("bg-1")));
    // A poster tile has no HD badge.
    badgeImageName_ = info->icon == 3 || info->icon == 6 ? RoomInfoButton::badgeImageName(info->icon) : QString();
    setViewHidden(badgeImageView_, badgeImageName_.isEmpty());
    if (!badgeImageName_.isEmpty())
        badgeImageView_->setImage(Image::imageNamed(badgeImageName_));
    if (info->liveType == 0) {
        liveImageName_.clear();
        setViewHidden(liveImageView_, true);
        return;
    }
    // An unknown state keeps the picture the tile showed.
    const QString live = RoomInfoButton::liveImageName(info->liveType);
    if (!live.isEmpty()) {
        liveImageName_ = live;
        liveImageView_->setImage(Image::imageNamed(live));
    }
    setViewHidden(liveImageView_, false);
}
