// The poster tile of a host on the family home page: the poster fills the tile, a corner badge
// for a new (icon 3) or star (icon 6) host, the live-state picture at the bottom right (none for
// a resting host). It carries its host as userData; the owner adds the tap target.
#pragma once

#include "Luvo/Common/JyControllers.h"

#include "platform/uikit/image_view.h"

#include <QPointer>

#include <memory>

class UserRoomInfo;

class ActorButton : public JyButton {
    Q_OBJECT
public:
    explicit ActorButton(const QRectF& frame, QWidget* parent = nullptr);

    void setContentWithInfo(const std::shared_ptr<UserRoomInfo>& info);

    ImageView* posterImageView() const { return posterImageView_; }
    ImageView* badgeImageView() const { return badgeImageView_; }
    ImageView* liveImageView() const { return liveImageView_; }
    // The names of the pictures last set (empty: none).
    QString badgeImageName() const { return badgeImageName_; }
    QString liveImageName() const { return liveImageName_; }

private:
    QPointer<ImageView> posterImageView_;
    QPointer<ImageView> badgeImageView_;
    QPointer<ImageView> liveImageView_;
    QString badgeImageName_;
    QString liveImageName_;
};
