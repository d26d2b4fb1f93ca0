#include "Luvo/RoomAudience/VideoChatTableViewCell.h"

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

VideoChatTableViewCell::VideoChatTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent)
{
    View* content = contentView();
    backgroundButton = new Button(QRectF(0, 0, 320, kRowHeight), content);
    backgroundButton->setObjectName(QStringLiteral("audienceRowBackground"));
    headIconBtn = new Button(QRectF(8, 8, 45, 45), content);
    headIconBtn->setObjectName(QStringLiteral("audienceHeadIcon"));
    setViewBackgroundColor(headIconBtn, QColor(220, 220, 220));
    identityImageView = new ImageView(QRectF(64, 8, 13, 13), content);
    nickNameLabel = new Label(QRectF(64, 6, 180, 20), content);
    nickNameLabel->setObjectName(QStringLiteral("audienceNickName"));
    // Fonts with their family set, so the widths measured from them match what the labels draw.
    nickNameLabel->setFont(boldSystemFontOfSize(15));
    userIdLabel = new Label(QRectF(64, 32, 120, 18), content);
    userIdLabel->setObjectName(QStringLiteral("audienceUserId"));
    const QFont small = systemFontOfSize(12);
    userIdLabel->setFont(small);
    platformImageView = new ImageView(QRectF(0, 9, 10, 14), content);
    actorLevelImageView = new ImageView(QRectF(64, 33, 30, 15), content);
    richLevelImageView = new ImageView(QRectF(64, 33, 30, 15), content);
    vipImageView = new ImageView(QRectF(35, 38, 18, 15), content);
    onliveLabel = new Label(QRectF(0, 6, 60, 20), content);
    onliveLabel->setFont(small);
    onliveLabel->setTextColor(QColor(230, 114, 0));
    medalBtn = new Button(QRectF(0, 33, 30, 15), content);
    medalBtn->setObjectName(QStringLiteral("audienceMedal"));
    medalBtn->setTitleFont(systemFontOfSize(10));
    medalBtn->setTitleColorForState(Qt::white);
    setViewBackgroundColor(medalBtn, QColor(255, 140, 0));
    expandButton = new Button(QRectF(280, 15, 32, 32), content);
    expandButton->setObjectName(QStringLiteral("audienceExpand"));
    expandButton->setTitleForState(QStringLiteral("▾"));
    expandButton->setTitleForState(QStringLiteral("▴"), ControlStateSelected);
    expandButton->setTitleColorForState(QColor(150, 150, 150));
    auto* separator = new View(QRectF(0, kRowHeight - 1, 320, 1), content);
    setViewBackgroundColor(separator, QColor(225, 225, 225));
    seperatorView = separator;
}

void VideoChatTableViewCell::showMember(const AudienceInfo* member, const RowFacts& facts)
{
    const int row = facts.row;
    // A reused row is reset in full first.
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

    if (!member) { // the guests' row
        setUserInteractionEnabled(headIconBtn, false);
        setUserInteractionEnabled(backgroundButton, false);
        headIconBtn->setImageForState(Image::imageNamed(QStringLiteral("youke")));
        nickNameLabel->setText(luvo_tools_detail::localizedFormat("%dyouke", {facts.guestCount}));
        setViewFrame(nickNameLabel, QRectF(64, 16, 180, viewFrame(nickNameLabel).height()));
        userIdLabel->setText(QString());
        return;
    }

    static const QHash<int, QString> identities = {{2, "admin"},  {4, "official"}, {5, "dai"},
                                                   {7, "xuguan"}, {8, "jishu"},    {9, "yunying"}};
    const QString identity = identities.value(member->identity);
    if (!identity.isEmpty())
        identityImageView->setImage(Image::imageNamed(identity));
    const qreal nameX = identity.isEmpty() ? 64 : 79;
    const qreal nameWidth = std::min<qreal>(180, std::ceil(textWidth(member->nickname, nickNameLabel->font())) + 1);
    setViewFrame(nickNameLabel, QRectF(nameX, 6, nameWidth, viewFrame(nickNameLabel).height()));
    nickNameLabel->setText(member->nickname);
    qreal after = nameX + nameWidth + 5;

    // The number's position.
    const bool mys = member->isMys == 1;
    qreal numberX = 64;
    if (!mys && member->userId == facts.hostId) {
        actorLevelImageView->setImage(LuvoIconManager::getActorLevelIcon(member->actorLevel));
        numberX = viewFrame(actorLevelImageView).right() + 5;
    } else if (!mys) {
        const ImagePtr icon = LuvoIconManager::getRichLevelIcon(member->richLevel);
        richLevelImageView->setImage(icon);
        QRectF frame = viewFrame(richLevelImageView);
        if (icon && icon->size().height() > 0)
            frame.setWidth(frame.height() * icon->size().width() / icon->size().height());
        setViewFrame(richLevelImageView, frame);
        numberX = frame.right() + 5;
    }

    // The number, or its badge and the number.
    const std::shared_ptr<LuckyIdInfo> lucky = member->validId();
    const bool hasLucky = lucky && lucky->id > 0;
    const QFont idFont = userIdLabel->font();
    QRectF idFrame = viewFrame(userIdLabel);
    const QColor grey(129, 129, 129);
    if (!mys && !hasLucky) {
        userIdLabel->setText(QStringLiteral("ID:%1").arg(member->userId));
        userIdLabel->setTextColor(grey);
        idFrame.moveLeft(numberX);
    } else {
        QSizeF badgeSize(13, 13);
        QString badgeImage;
        if (mys) {
            badgeImage = QStringLiteral("x_icon");
            userIdLabel->setText(QStringLiteral("********"));
            userIdLabel->setTextColor(grey);
        } else if (lucky->idType == 1) {
            badgeImage = QStringLiteral("lucky");
            userIdLabel->setText(QString::number(lucky->id));
            userIdLabel->setTextColor(QColor(230, 114, 0));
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

    // The family medal: the first one only.
    for (const QVariant& entry : member->userMedal) {
        const auto medal = recordCast<MedalInfo>(entry);
        if (!medal || medal->medalType != 1)
            continue;
        setViewHidden(medalBtn, false);
        setViewTag(medalBtn, medal->familyId);
        medalBtn->setTitleForState(medal->medalTitle);
        medalBtn->setTitleEdgeInsets(EdgeInsets{2, 0, 0, 0});
        const qreal width = std::max<qreal>(14, textWidth(medal->medalTitle, systemFontOfSize(10))) + 16;
        setViewFrame(medalBtn,
                     QRectF(idFrame.right() + 5, viewFrame(medalBtn).top(), width, viewFrame(medalBtn).height()));
        break;
    }

    static const QHash<int, QString> devices = {{2, "phone"}, {3, "iphone"}, {4, "ipad"}};
    if (const QString device = devices.value(member->platform); !device.isEmpty()) {
        platformImageView->setImage(Image::imageNamed(device));
        QRectF frame = viewFrame(platformImageView);
        frame.moveLeft(after);
        setViewFrame(platformImageView, frame);
        after = frame.right() + 5;
    }
    QRectF live = viewFrame(onliveLabel);
    live.moveLeft(after);
    setViewFrame(onliveLabel, live);
    onliveLabel->setText(member->onLive ? localizedString(QStringLiteral("(Onlive)")) : QString());

    if (mys) {
        headIconBtn->setImageForState(Image::imageNamed(QStringLiteral("yinshen_head")));
    } else {
        WebImage::setImageWithURL(
            headIconBtn.data(), member->portrait_path_128,
            Image::imageNamed(member->gender == 1 ? QStringLiteral("man") : QStringLiteral("wommen")));
        if (member->isSuperVip())
            vipImageView->setImage(Image::imageNamed(QStringLiteral("vip-1")));
        else if (member->isVip())
            vipImageView->setImage(Image::imageNamed(QStringLiteral("vip-2")));
    }

    if (member->userId == facts.myUserId) {
        // The viewer's own row takes no taps.
        setUserInteractionEnabled(headIconBtn, false);
        setUserInteractionEnabled(backgroundButton, false);
    } else {
        setViewHidden(expandButton, false);
        if (!mys)
            setViewTag(headIconBtn, member->userId);
        else
            setUserInteractionEnabled(headIconBtn, false);
    }

    if (auto* open = dynamic_cast<VideoChatTableViewExpandCell*>(this)) {
        open->infoButton->setTitleColorForState(mys ? QColor(180, 180, 180) : QColor(70, 70, 70));
        open->infoButton->setImageForState(
            Image::imageNamed(mys ? QStringLiteral("dangan_gray") : QStringLiteral("fj-icon-1-n")));
        open->expandBkgView->setImage(Image::imageNamed(QStringLiteral("bg-4")));
        open->expandButton->setSelected(true);
        setViewHidden(open->seperatorView, true);
    }
}
