#include "Luvo/NameCard/LuvoNameCardHeader.h"

#include "Luvo/Common/WebImage.h"
#include "Luvo/NameCard/LuvoNameCardStyle.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <algorithm>

namespace {

constexpr qreal kStageLabelFontSize = 13;
constexpr QRectF kStageLabelFrame(0, 103, 158, 20);
constexpr QRectF kStageButtonFrame(160, 103, 150, 20);
constexpr qreal kStageButtonTitleFontSize = 13;
const QColor kStageButtonTitle(255, 240, 150);
constexpr qreal kCountTitleFontSize = 14;

constexpr qreal kHeadIconSide = 70;
constexpr qreal kHeadIconTop = 28;
// The banner reaches far past both sides, so that it still covers the page when stretched.
constexpr qreal kBannerLeft = -500;
constexpr qreal kBannerWidth = 1320;

QString countTitle(const char* key, int count)
{
    return QStringLiteral("%1 %2").arg(localizedString(QString::fromUtf8(key))).arg(count);
}

void report(Button* button, const std::function<void()>& action)
{
    button->addTarget(button, [&action](Button*) {
        if (action)
            action();
    });
}

} // namespace

LuvoNameCardHeader::LuvoNameCardHeader(qreal width) : View(QRectF(0, 0, width, kBannerHeight))
{
    setObjectName(QStringLiteral("cardHeader"));
    imgBanner_ = new ImageView(QRectF(kBannerLeft, 0, kBannerWidth, kBannerHeight), this);
    imgBanner_->setObjectName(QStringLiteral("imgBanner"));
    imgBanner_->setContentMode(ContentMode::ScaleAspectFill);
    imgBanner_->setImage(Image::imageNamed(QStringLiteral("namecard_banner")));
    setClipsToBounds(imgBanner_, true);

    restingHead_ = QRectF((width - kHeadIconSide) / 2, kHeadIconTop, kHeadIconSide, kHeadIconSide);
    imgHeadIcon_ = new ImageView(restingHead_, this);
    imgHeadIcon_->setObjectName(QStringLiteral("imgHeadIcon"));
    imgHeadIcon_->setContentMode(ContentMode::ScaleAspectFill);
    setClipsToBounds(imgHeadIcon_, true);
    btnHeadIconMask_ = new Button(restingHead_, this);
    btnHeadIconMask_->setObjectName(QStringLiteral("btnHeadIconMask"));
    report(btnHeadIconMask_, onHeadIcon);

    lblStage_ = namecard_style::makeLabel(kStageLabelFrame, this, kStageLabelFontSize, Qt::white, "lblStage");
    lblStage_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnStage_ = new Button(kStageButtonFrame, this);
    btnStage_->setObjectName(QStringLiteral("btnStage"));
    btnStage_->setTitleFont(systemFontOfSize(kStageButtonTitleFontSize));
    btnStage_->setTitleColorForState(kStageButtonTitle);
    btnStage_->setContentEdgeInsets({0, 0, 0, 0});
    report(btnStage_, onStage);

    btnFollowCount_ = new Button(QRectF(0, 124, width / 2, 24), this);
    btnFollowCount_->setObjectName(QStringLiteral("btnFollowCount"));
    btnFansCount_ = new Button(QRectF(width / 2, 124, width / 2, 24), this);
    btnFansCount_->setObjectName(QStringLiteral("btnFansCount"));
    for (Button* count : {btnFollowCount_, btnFansCount_}) {
        count->setTitleFont(systemFontOfSize(kCountTitleFontSize));
        count->setTitleColorForState(Qt::white);
    }
    report(btnFollowCount_, onFollowCount);
    report(btnFansCount_, onFansCount);
}

void LuvoNameCardHeader::showUser(const LuvoNameCardHeaderRecord& user)
{
    lblStage_->setText(user.stageLabel);
    btnStage_->setTitleForState(user.stageButton);
    WebImage::setImageWithURL(imgHeadIcon_, user.portraitUrl,
                              Image::imageNamed(user.male ? QStringLiteral("man") : QStringLiteral("wommen")));
    ViewLayer::of(imgHeadIcon_)->setBorderWidth(1);
    ViewLayer::of(imgHeadIcon_)->setBorderColor(Qt::white);
    btnFollowCount_->setTitleForState(countTitle("关注", user.followCount));
    showFansCount(user.fansCount);
}

void LuvoNameCardHeader::showFansCount(int fansCount)
{
    btnFansCount_->setTitleForState(countTitle("粉丝", fansCount));
}

void LuvoNameCardHeader::stretch(qreal y)
{
    const qreal centerX = restingHead_.center().x();
    qreal side = restingHead_.width();
    QRectF head;
    if (y <= 0) {
        setViewFrame(imgBanner_, QRectF(kBannerLeft, 0, kBannerWidth, kBannerHeight - y));
        side = restingHead_.width() - y;
        head = QRectF(centerX - side / 2, restingHead_.top(), side, side);
    } else {
        setViewFrame(imgBanner_, QRectF(kBannerLeft, -y, kBannerWidth, kBannerHeight));
        head = QRectF(centerX - side / 2, restingHead_.top() - y, side, side);
    }
    // The header grows with what it holds, so that a stretched banner is not cut.
    QRectF frame = viewFrame(this);
    frame.setHeight(std::max(kBannerHeight, std::max(viewFrame(imgBanner_).bottom(), head.bottom())));
    setViewFrame(this, frame);
    setViewFrame(imgHeadIcon_, head);
    setViewFrame(btnHeadIconMask_, head);
    ViewLayer::of(imgHeadIcon_)->setCornerRadius(head.width() / 2);
    ViewLayer::of(imgHeadIcon_)->setMasksToBounds(true);
}
