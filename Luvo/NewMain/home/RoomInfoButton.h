// The room tiles of the hall and the room lists: the grid tile (poster, a dark strip with the live
// picture, audience and nickname, a corner badge) and the card tile of a card row (picture on the
// left, nickname and audience on the right). Each carries its room as userData; the owner adds
// the tap target.
#pragma once

#include "Luvo/Common/JyControllers.h"

#include <QPointer>

#include <memory>

class UserRoomInfo;

class RoomInfoButton : public JyButton {
    Q_OBJECT
public:
    explicit RoomInfoButton(const QRectF& frame, QWidget* parent = nullptr);

    void setContentWithInfo(const std::shared_ptr<UserRoomInfo>& info);

    // The live-state picture of `liveType` (a null text for a value without one) and the badge
    // picture of `icon` on a grid tile (a null text: no badge).
    static QString liveImageName(int liveType);
    static QString badgeImageName(int icon);

    ImageView* headImageView() const { return headImageView_; }
    ImageView* liveImageView() const { return liveImageView_; }
    Label* onlineCountLabel() const { return onlineCountLabel_; }
    Label* nickNameLabel() const { return nickNameLabel_; }
    ImageView* badgeImageView() const { return badgeImageView_; }
    // The live picture's name as last set (the tile shows what it names).
    QString liveImageName() const { return liveImageName_; }

private:
    QPointer<ImageView> headImageView_;
    QPointer<ImageView> liveImageView_;
    QPointer<Label> onlineCountLabel_;
    QPointer<Label> nickNameLabel_;
    QPointer<ImageView> badgeImageView_;
    QString liveImageName_;
};

class NearPeopleButton : public JyButton {
    Q_OBJECT
public:
    explicit NearPeopleButton(const QRectF& frame, QWidget* parent = nullptr);

    void setContentWithInfo(const std::shared_ptr<UserRoomInfo>& info);

    Label* nickNameLabel() const { return nickNameLabel_; }
    Label* onlineCountLabel() const { return onlineCountLabel_; }

private:
    QPointer<ImageView> headImageView_;
    QPointer<Label> onlineCountLabel_;
    QPointer<Label> nickNameLabel_;
};

// The poster address of a tile: the poster, else the head picture (256).
QString roomTilePicture(const UserRoomInfo& info);
// A label with the system font at `fontSize` points in `color`: the tiles' and rows' texts.
Label* tileLabel(const QRectF& frame, int fontSize, const QColor& color);
