// A row of the room's audience table: portrait, identity badge, nickname, level icon, number (or
// its badge), family medal, device and live state, VIP icon; a button under the whole row and the
// expand button. Laid out in code; the room fills it.
#pragma once

#include "platform/uikit/table_view.h"

#include <QPointer>

class Button;

class VideoChatTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 61;

    explicit VideoChatTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    QPointer<Button> headIconBtn;
    QPointer<ImageView> identityImageView;
    QPointer<Label> nickNameLabel;
    QPointer<Label> userIdLabel;
    QPointer<ImageView> platformImageView;
    QPointer<ImageView> actorLevelImageView;
    QPointer<ImageView> richLevelImageView;
    QPointer<ImageView> vipImageView;
    QPointer<Button> expandButton;
    QPointer<QWidget> seperatorView;
    QPointer<Button> backgroundButton;
    QPointer<Label> onliveLabel;
    QPointer<Button> medalBtn;
};
