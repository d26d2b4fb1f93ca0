// The open audience row: the plain row with a strip of actions under it (profile, gift, chat, the
// one-minute kick, kick, silence, report). The two forms differ by room: the normal room's has all
// seven, the HD room's leaves out gift and chat. The kick buttons' tags are their minutes.
#pragma once

#include "Luvo/RoomAudience/VideoChatTableViewCell.h"

class VideoChatTableViewExpandCell : public VideoChatTableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kNormalHeight = 169;
    static constexpr qreal kHDHeight = 117;

    // `reuseIdentifier`: "VideoChatTableViewExpandCell" or "VideoChatTableViewExpandCellHD".
    explicit VideoChatTableViewExpandCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    bool isHDForm() const;

    QPointer<ImageView> expandBkgView;
    QPointer<Button> infoButton;
    QPointer<Button> giftButton;
    QPointer<Button> kickOneMinButton;
    QPointer<Button> chatButton;
    QPointer<Button> kickButton;
    QPointer<Button> silenceButton;
    QPointer<Button> reportButton;
};
