#include "Luvo/RoomAudience/VideoChatTableViewCell.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/RoomAudience/VideoChatTableViewExpandCell.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRectF kHeadIconBtnFrame(8, 8, 45, 45);
const QColor kHeadIconBtnBackground(220, 220, 220);
constexpr QRectF kIdentityImageViewFrame(64, 8, 13, 13);
constexpr QRectF kNickNameLabelFrame(64, 6, 180, 20);
constexpr qreal kNickNameLabelFontSize = 15;
constexpr QRectF kUserIdLabelFrame(64, 32, 120, 18);
constexpr qreal kSmallFontSize = 12;
constexpr QRectF kPlatformImageViewFrame(0, 9, 10, 14);
constexpr QRectF kActorLevelImageViewFrame(64, 33, 30, 15);
constexpr QRectF kVipImageViewFrame(35, 38, 18, 15);
constexpr QRectF kOnliveLabelFrame(0, 6, 60, 20);
constexpr QRectF kMedalBtnFrame(0, 33, 30, 15);
constexpr qreal kMedalBtnTitleFontSize = 10;
const QColor kMedalBtnBackground(255, 140, 0);
constexpr QRectF kExpandButtonFrame(280, 15, 32, 32);
const QColor kSeparatorBackground(225, 225, 225);

} // namespace

VideoChatTableViewCell::VideoChatTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
{
    View* content = contentView();
    backgroundButton = new Button(QRectF(0, 0, 320, kRowHeight), content);
    backgroundButton->setObjectName(QStringLiteral("audienceRowBackground"));
    headIconBtn = new Button(kHeadIconBtnFrame, content);
    headIconBtn->setObjectName(QStringLiteral("audienceHeadIcon"));
    setViewBackgroundColor(headIconBtn, kHeadIconBtnBackground);
    identityImageView = new ImageView(kIdentityImageViewFrame, content);
    nickNameLabel = new Label(kNickNameLabelFrame, content);
    nickNameLabel->setObjectName(QStringLiteral("audienceNickName"));
    // Fonts with their family set, so the widths measured from them match what the labels draw.
    nickNameLabel->setFont(boldSystemFontOfSize(kNickNameLabelFontSize));
    userIdLabel = new Label(kUserIdLabelFrame, content);
    userIdLabel->setObjectName(QStringLiteral("audienceUserId"));
    const QFont small = systemFontOfSize(kSmallFontSize);
    userIdLabel->setFont(small);
    platformImageView = new ImageView(kPlatformImageViewFrame, content);
    actorLevelImageView = new ImageView(kActorLevelImageViewFrame, content);
    richLevelImageView = new ImageView(kActorLevelImageViewFrame, content);
    vipImageView = new ImageView(kVipImageViewFrame, content);
    onliveLabel = new Label(kOnliveLabelFrame, content);
    onliveLabel->setFont(small);
    onliveLabel->setTextColor(LuvoPalette::kPrettyNumber);
    medalBtn = new Button(kMedalBtnFrame, content);
    medalBtn->setObjectName(QStringLiteral("audienceMedal"));
    medalBtn->setTitleFont(systemFontOfSize(kMedalBtnTitleFontSize));
    medalBtn->setTitleColorForState(Qt::white);
    setViewBackgroundColor(medalBtn, kMedalBtnBackground);
    expandButton = new Button(kExpandButtonFrame, content);
    expandButton->setObjectName(QStringLiteral("audienceExpand"));
    expandButton->setTitleForState(QStringLiteral("▾"));
    expandButton->setTitleForState(QStringLiteral("▴"), ControlStateSelected);
    expandButton->setTitleColorForState(LuvoPalette::kNoteText);
    auto* separator = new View(QRectF(0, kRowHeight - 1, 320, 1), content);
    setViewBackgroundColor(separator, kSeparatorBackground);
    seperatorView = separator;
}

void VideoChatTableViewCell::showMember(const AudienceInfo* member, const RowFacts& facts)
{
    resetRow(facts.row);
    if (!member) {
        showGuests(facts.guestCount);
        return;
    }
    const bool mys = member->isMys == 1;
    const qreal after = showName(*member);
    const qreal numberX = showLevel(*member, facts.hostId);
    const QRectF idFrame = showNumber(*member, numberX);
    showFamilyMedal(*member, idFrame.right());
    showDeviceAndLive(*member, after);
    showPortrait(*member);
    setTaps(*member, facts.myUserId);
    if (auto* open = dynamic_cast<VideoChatTableViewExpandCell*>(this))
        showOpen(open, mys);
}

// A reused row is reset in full first: no badge, nothing expanded, no icons, every tap on.
void VideoChatTableViewCell::resetRow(int row)
{
    if (QWidget* badge = viewWithTag(this, kNumberBadgeTag))
        removeFromSuperview(badge);
    expandButton->setSelected(false);
    setViewHidden(expandButton, true);
    for (ImageView* image : {identityImageView.data(), platformImageView.data(), actorLevelImageView.data(),
                             richLevelImageView.data(), vipImageView.data()})
        image->setImage(nullptr);
    onliveLabel->setText(QString());
    nickNameLabel->setTextColor(Qt::black);
    setViewHidden(medalBtn, true);
    setViewHidden(seperatorView, false);
    setViewTag(headIconBtn, 0);
    setViewTag(expandButton, row);
    setViewTag(backgroundButton, row);
    setUserInteractionEnabled(headIconBtn, true);
    setUserInteractionEnabled(backgroundButton, true);
}

// The guests' row: their count under the guests' portrait, and no taps.
void VideoChatTableViewCell::showGuests(int guestCount)
{
    setUserInteractionEnabled(headIconBtn, false);
    setUserInteractionEnabled(backgroundButton, false);
    headIconBtn->setImageForState(Image::imageNamed(QStringLiteral("youke")));
    nickNameLabel->setText(luvo_tools_detail::localizedFormat("%dyouke", {guestCount}));
    setViewFrame(nickNameLabel, QRectF(64, 16, 180, viewFrame(nickNameLabel).height()));
    userIdLabel->setText(QString());
}

// The identity badge and the nickname after it; gives where the next item on the line starts.
qreal VideoChatTableViewCell::showName(const AudienceInfo& member)
{
    static const QHash<int, QString> identities = {{2, "admin"},  {4, "official"}, {5, "dai"},
                                                   {7, "xuguan"}, {8, "jishu"},    {9, "yunying"}};
    const QString identity = identities.value(member.identity);
    if (!identity.isEmpty())
        identityImageView->setImage(Image::imageNamed(identity));
    const qreal nameX = identity.isEmpty() ? 64 : 79;
    const qreal nameWidth = std::min<qreal>(180, std::ceil(textWidth(member.nickname, nickNameLabel->font())) + 1);
    setViewFrame(nickNameLabel, QRectF(nameX, 6, nameWidth, viewFrame(nickNameLabel).height()));
    nickNameLabel->setText(member.nickname);
    return nameX + nameWidth + 5;
}

// The host's actor level or anyone else's rich level (none for the hidden); gives where the number starts.
qreal VideoChatTableViewCell::showLevel(const AudienceInfo& member, int hostId)
{
    if (member.isMys == 1)
        return 64;
    if (member.userId == hostId) {
        actorLevelImageView->setImage(LuvoIconManager::getActorLevelIcon(member.actorLevel));
        return viewFrame(actorLevelImageView).right() + 5;
    }
    const ImagePtr icon = LuvoIconManager::getRichLevelIcon(member.richLevel);
    richLevelImageView->setImage(icon);
    QRectF frame = viewFrame(richLevelImageView);
    if (icon && icon->size().height() > 0)
        frame.setWidth(frame.height() * icon->size().width() / icon->size().height());
    setViewFrame(richLevelImageView, frame);
    return frame.right() + 5;
}

// The number, or its badge and the number, from `numberX`; gives the number's frame.
QRectF VideoChatTableViewCell::showNumber(const AudienceInfo& member, qreal numberX)
{
    const bool mys = member.isMys == 1;
    const std::shared_ptr<LuckyIdInfo> lucky = member.validId();
    const bool hasLucky = lucky && lucky->id > 0;
    const QFont idFont = userIdLabel->font();
    QRectF idFrame = viewFrame(userIdLabel);
    if (!mys && !hasLucky) {
        userIdLabel->setText(QStringLiteral("ID:%1").arg(member.userId));
        userIdLabel->setTextColor(LuvoPalette::kSecondaryText);
        idFrame.moveLeft(numberX);
    } else {
        QSizeF badgeSize(13, 13);
        QString badgeImage;
        if (mys) {
            badgeImage = QStringLiteral("x_icon");
            userIdLabel->setText(QStringLiteral("********"));
            userIdLabel->setTextColor(LuvoPalette::kSecondaryText);
        } else if (lucky->idType == 1) {
            badgeImage = QStringLiteral("lucky");
            userIdLabel->setText(QString::number(lucky->id));
            userIdLabel->setTextColor(LuvoPalette::kPrettyNumber);
        } else {
            badgeSize = QSizeF(30, 13);
            badgeImage = lucky->isLight ? QStringLiteral("zunHao-isLight-yes") : QStringLiteral("zunHao-isLight-no");
            userIdLabel->setText(QString::number(lucky->id));
            userIdLabel->setTextColor(Qt::red);
        }
        auto* badge = new ImageView(QRectF(QPointF(numberX, idFrame.top() + 4), badgeSize), this);
        badge->setImage(Image::imageNamed(badgeImage));
        setViewTag(badge, kNumberBadgeTag);
        idFrame.moveLeft(numberX + badgeSize.width() + 3);
    }
    idFrame.setWidth(textWidth(userIdLabel->text(), idFont));
    setViewFrame(userIdLabel, idFrame);
    return idFrame;
}

// The family medal after the number: the first one only.
void VideoChatTableViewCell::showFamilyMedal(const AudienceInfo& member, qreal numberRight)
{
    for (const QVariant& entry : member.userMedal) {
        const auto medal = recordCast<MedalInfo>(entry);
        if (!medal || medal->medalType != 1)
            continue;
        setViewHidden(medalBtn, false);
        setViewTag(medalBtn, medal->familyId);
        medalBtn->setTitleForState(medal->medalTitle);
        medalBtn->setTitleEdgeInsets(EdgeInsets{2, 0, 0, 0});
        const qreal width =
            std::max<qreal>(14, textWidth(medal->medalTitle, systemFontOfSize(kMedalBtnTitleFontSize))) + 16;
        setViewFrame(medalBtn, QRectF(numberRight + 5, viewFrame(medalBtn).top(), width, viewFrame(medalBtn).height()));
        break;
    }
}

// The device icon and the live state, on the name's line from `after`.
void VideoChatTableViewCell::showDeviceAndLive(const AudienceInfo& member, qreal after)
{
    static const QHash<int, QString> devices = {{2, "phone"}, {3, "iphone"}, {4, "ipad"}};
    if (const QString device = devices.value(member.platform); !device.isEmpty()) {
        platformImageView->setImage(Image::imageNamed(device));
        QRectF frame = viewFrame(platformImageView);
        frame.moveLeft(after);
        setViewFrame(platformImageView, frame);
        after = frame.right() + 5;
    }
    QRectF live = viewFrame(onliveLabel);
    live.moveLeft(after);
    setViewFrame(onliveLabel, live);
    onliveLabel->setText(member.onLive ? localizedString(QStringLiteral("(Onlive)")) : QString());
}

// The portrait (the hidden one's for the hidden) and the VIP icon.
void VideoChatTableViewCell::showPortrait(const AudienceInfo& member)
{
    if (member.isMys == 1) {
        headIconBtn->setImageForState(Image::imageNamed(QStringLiteral("yinshen_head")));
        return;
    }
    WebImage::setImageWithURL(headIconBtn.data(), member.portrait_path_128,
                              Image::imageNamed(member.gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
    if (member.isSuperVip())
        vipImageView->setImage(Image::imageNamed(QStringLiteral("vip-1")));
    else if (member.isVip())
        vipImageView->setImage(Image::imageNamed(QStringLiteral("vip-2")));
}

// Which taps the row takes: none on the viewer's own row, the portrait only for someone not hidden.
void VideoChatTableViewCell::setTaps(const AudienceInfo& member, int myUserId)
{
    if (member.userId == myUserId) {
        setUserInteractionEnabled(headIconBtn, false);
        setUserInteractionEnabled(backgroundButton, false);
        return;
    }
    setViewHidden(expandButton, false);
    if (member.isMys != 1)
        setViewTag(headIconBtn, member.userId);
    else
        setUserInteractionEnabled(headIconBtn, false);
}

// The open row's buttons under it (greyed for the hidden), its background, and no separator.
void VideoChatTableViewCell::showOpen(VideoChatTableViewExpandCell* open, bool mys)
{
    open->infoButton->setTitleColorForState(mys ? LuvoPalette::kPlaceholderText : LuvoPalette::kMenuText);
    open->infoButton->setImageForState(
        Image::imageNamed(mys ? QStringLiteral("dangan_gray") : QStringLiteral("fj-icon-1-n")));
    open->expandBkgView->setImage(Image::imageNamed(QStringLiteral("bg-4")));
    open->expandButton->setSelected(true);
    setViewHidden(open->seperatorView, true);
}
