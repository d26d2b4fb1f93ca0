#include "Luvo/VideoChatTableViewCell.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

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
