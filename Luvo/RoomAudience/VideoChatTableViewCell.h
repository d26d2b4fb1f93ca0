// A row of the room's audience table: portrait, identity badge, nickname, level icon, number (or
// its badge), family medal, device and live state, VIP icon; a button under the whole row and the
// expand button. Laid out in code; it shows one audience record (or the guests' row).
#pragma once

#include "platform/uikit/table_view.h"

#include <QPointer>

class AudienceInfo;
class Button;
class VideoChatTableViewExpandCell;

class VideoChatTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 61;

    explicit VideoChatTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    // What a row needs besides its record: its place, whose room, who looks, the guests' count.
    struct RowFacts {
        int row = 0;
        int hostId = 0;
        int myUserId = 0;
        int guestCount = 0;
    };
    // Shows `member` (null: the guests' row) from scratch, whatever the reused row showed before. The
    // buttons carry the row (expand, background) or the user (portrait, 0 when it takes no tap) as tags.
    void showMember(const AudienceInfo* member, const RowFacts& facts);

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

private:
    static constexpr int kNumberBadgeTag = 1001;

    void resetRow(int row);
    void showGuests(int guestCount);
    qreal showName(const AudienceInfo& member);
    qreal showLevel(const AudienceInfo& member, int hostId);
    QRectF showNumber(const AudienceInfo& member, qreal numberX);
    void showFamilyMedal(const AudienceInfo& member, qreal numberRight);
    void showDeviceAndLive(const AudienceInfo& member, qreal after);
    void showPortrait(const AudienceInfo& member);
    void setTaps(const AudienceInfo& member, int myUserId);
    void showOpen(VideoChatTableViewExpandCell* open, bool mys);
};
