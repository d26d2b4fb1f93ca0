#include "Luvo/News/NewsDetailCells.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/LuvoNewsView.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/rich_text_label.h"

#include <cmath>

namespace {

constexpr QRectF kViewBorderFrame(0, 0, 320, 122);
constexpr QRectF kTitleLabelFrame(10, 8, 200, 22);
constexpr qreal kTitleLabelFontSize = 14;
constexpr QRectF kMoreButtonFrame(250, 4, 60, 30);
constexpr qreal kMoreButtonTitleFontSize = 13;
constexpr QRectF kHeadFrame(18, 4, 44, 44);
constexpr QRectF kIconFrame(0, 54, 16, 16);
constexpr QRectF kCountFrame(0, 52, 60, 20);
constexpr qreal kCountFontSize = 12;
constexpr QRectF kCommentCntLabelFrame(10, 15, 300, 24);
constexpr qreal kCommentCntLabelFontSize = 14;
constexpr QRectF kCommentCntLabelFrameNoHeader(10, 12, 300, 24);
constexpr QRectF kHeadIconFrame(10, 10, 36, 36);
constexpr QRectF kNickNameLabelFrame(56, 8, 150, 20);
constexpr qreal kNickNameLabelFontSize = 13;
constexpr QRectF kRichImageViewFrame(0, 10, 44, 16);
constexpr QRectF kPublishDateLabelFrame(200, 8, 60, 20);
constexpr QRectF kReplayButtonFrame(266, 4, 50, 28);
constexpr qreal kReplayButtonTitleFontSize = 13;
constexpr QRectF kHorizontalLineFrame(10, 0, 300, 0.6);
constexpr qreal kContentLabelFontSize = 14;

// Numbers of a reply, whether they came as numbers or texts.
int intOf(const QVariant& value)
{
    return value.toInt();
}

QString mediaHostOnly(const QString& url)
{
    return LuvoTools::isMediaHostUrl(url) ? url : QString();
}

qreal textWidthOf(const Label* label)
{
    return std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()));
}

} // namespace

// --- Top rewarders --------------------------------------------------------------------------------

NewsDetailCell1::NewsDetailCell1() : TableViewCell(TableViewCell::Style::Default, QStringLiteral("NewsDetailCell1"))
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::white);
    QWidget* content = contentView();
    viewBorder_ = new View(kViewBorderFrame, content);
    ViewLayer::of(viewBorder_)->setBorderWidth(0.6);
    ViewLayer::of(viewBorder_)->setBorderColor(LuvoPalette::kHairline);
    setUserInteractionEnabled(viewBorder_, false);
    lblTitle_ = new Label(kTitleLabelFrame, content);
    lblTitle_->setFont(systemFontOfSize(kTitleLabelFontSize));
    lblTitle_->setTextColor(LuvoPalette::kDarkText);
    lblTitle_->setText(localizedString(QStringLiteral("捧场之星")));
    btnMore_ = new Button(kMoreButtonFrame, content);
    btnMore_->setObjectName(QStringLiteral("btnMore"));
    btnMore_->setTitleForState(localizedString(QStringLiteral("更多")));
    btnMore_->setTitleFont(systemFontOfSize(kMoreButtonTitleFontSize));
    btnMore_->setTitleColorForState(LuvoPalette::kAccent);
    btnMore_->addTarget(this, [this](Button*) {
        if (onMore_)
            onMore_();
    });
    for (int i = 0; i < kSlots; ++i) {
        auto* person = new View(QRectF(i * 80, 36, 80, 80), content);
        auto* head = new ImageView(kHeadFrame, person);
        ViewLayer::of(head)->setCornerRadius(4);
        setClipsToBounds(head, true);
        auto* icon = new ImageView(kIconFrame, person);
        icon->setImage(Image::imageNamed(QStringLiteral("news_can_reward")));
        auto* count = new Label(kCountFrame, person);
        count->setObjectName(QStringLiteral("lblRewardCnt%1").arg(i));
        count->setFont(systemFontOfSize(kCountFontSize));
        count->setTextColor(LuvoPalette::kDimText);
        personViews_.push_back(person);
        headIcons_.push_back(head);
        rewardIcons_.push_back(icon);
        rewardCounts_.push_back(count);
    }
}

void NewsDetailCell1::setInfoTotalRewardUserPathPrefix(const QVariantList& rewarders, int total,
                                                       const QString& pathPrefix)
{
    if (rewarders.isEmpty()) {
        height_ = 10;
        setViewHidden(this, true);
        return;
    }
    setViewHidden(btnMore_, total < 5);
    const int shown = std::min(int(rewarders.size()), kSlots);
    for (int i = 0; i < kSlots; ++i) {
        setViewHidden(personViews_[size_t(i)], i >= shown);
        if (i >= shown)
            continue;
        const QVariantMap item = rewarders.at(i).toMap();
        WebImage::setImageWithURL(
            headIcons_[size_t(i)],
            mediaHostOnly(pathPrefix + item.value(QStringLiteral("portrait_path_128")).toString()),
            Image::imageNamed(QStringLiteral("right_head_bg")));
        Label* count = rewardCounts_[size_t(i)];
        count->setText(QStringLiteral("x") +
                       LuvoTools::getCountString(intOf(item.value(QStringLiteral("rewardCount")))));
        const qreal width = textWidthOf(count) + 2;
        const qreal both = 16 + 5 + width;
        const qreal left = (80 - both) / 2;
        setViewFrame(rewardIcons_[size_t(i)], QRectF(left, 54, 16, 16));
        setViewFrame(count, QRectF(left + 21, 52, width, 20));
    }
    height_ = 122;
    setViewFrame(viewBorder_, QRectF(0, 0, 320, height_));
    setViewHidden(this, false);
}

// --- Comment count --------------------------------------------------------------------------------

NewsDetailCell2::NewsDetailCell2() : TableViewCell(TableViewCell::Style::Default, QStringLiteral("NewsDetailCell2"))
{
    setSelectionStyle(SelectionStyle::None);
    bgColor_ = new View(QRectF(0, 10, 320, kHeight - 10), contentView());
    setViewBackgroundColor(bgColor_, Qt::white);
    lblCommentCnt_ = new Label(kCommentCntLabelFrame, contentView());
    lblCommentCnt_->setObjectName(QStringLiteral("lblCommentCnt"));
    lblCommentCnt_->setFont(systemFontOfSize(kCommentCntLabelFontSize));
    lblCommentCnt_->setTextColor(LuvoPalette::kSecondaryText);
}

void NewsDetailCell2::setInfo(const QVariantMap& info)
{
    const int count = intOf(info.value(QStringLiteral("commentCount")));
    if (count > 0) {
        lblCommentCnt_->setText(luvo_tools_detail::localizedFormat("全部%d条评论", {count}));
        lblCommentCnt_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setViewFrame(lblCommentCnt_, kCommentCntLabelFrame);
        setViewHidden(bgColor_, false);
    } else {
        lblCommentCnt_->setText(localizedString(QStringLiteral("还没有人评论")));
        lblCommentCnt_->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setViewFrame(lblCommentCnt_, kCommentCntLabelFrameNoHeader);
        setViewHidden(bgColor_, true);
    }
}

// --- A comment ------------------------------------------------------------------------------------

NewsDetailCell3::NewsDetailCell3(const QString& identifier) : TableViewCell(TableViewCell::Style::Default, identifier)
{
    setSelectionStyle(SelectionStyle::None);
    setViewBackgroundColor(this, Qt::white);
    QWidget* content = contentView();
    headIcon_ = new ImageView(kHeadIconFrame, content);
    ViewLayer::of(headIcon_)->setCornerRadius(4);
    setClipsToBounds(headIcon_, true);
    lblNickName_ = new Label(kNickNameLabelFrame, content);
    lblNickName_->setObjectName(QStringLiteral("lblNickName"));
    lblNickName_->setFont(systemFontOfSize(kNickNameLabelFontSize));
    lblNickName_->setTextColor(LuvoPalette::kAccent);
    richImageView_ = new ImageView(kRichImageViewFrame, content);
    lblPublishDate_ = new Label(kPublishDateLabelFrame, content);
    setViewHidden(lblPublishDate_, true); // comments show no time
    rclblContent_ = new RichTextLabel(QRectF(56, 30, kTextWidth, 30), content);
    rclblContent_->setObjectName(QStringLiteral("commentContent"));
    rclblContent_->setImageProvider(&LuvoNewsView::richContentPicture);
    setUserInteractionEnabled(rclblContent_, false);
    btnReplay_ = new Button(kReplayButtonFrame, content);
    btnReplay_->setObjectName(QStringLiteral("btnReplay"));
    btnReplay_->setTitleForState(localizedString(QStringLiteral("回复")));
    btnReplay_->setTitleFont(systemFontOfSize(kReplayButtonTitleFontSize));
    btnReplay_->setTitleColorForState(LuvoPalette::kDimText);
    btnReplay_->addTarget(this, [this](Button*) {
        if (onReply_)
            onReply_(viewTag(btnReplay_));
    });
    horizontalLine_ = new View(kHorizontalLineFrame, content);
    setViewBackgroundColor(horizontalLine_, LuvoPalette::kHairline);
}

void NewsDetailCell3::setInfoPrefixBottomIndex(const QVariantMap& comment, const QString& prefix, bool bottom,
                                               int index)
{
    const bool male = intOf(comment.value(QStringLiteral("gender"))) != 0;
    WebImage::setImageWithURL(headIcon_,
                              mediaHostOnly(prefix + comment.value(QStringLiteral("portrait_path_48")).toString()),
                              Image::imageNamed(male ? QStringLiteral("man.png") : QStringLiteral("wommen.png")));
    lblNickName_->setText(comment.value(QStringLiteral("nickname")).toString());
    const ImagePtr rich = LuvoIconManager::getRichLevelIcon(intOf(comment.value(QStringLiteral("richLevel"))));
    richImageView_->setImage(rich);

    // The name and the badge share the header up to the reply button.
    const qreal right = viewFrame(btnReplay_).x();
    const qreal iconWidth = rich ? rich->size().width() : 0;
    const qreal nameWidth = textWidthOf(lblNickName_) + 10;
    const qreal left = viewFrame(lblNickName_).x();
    if (left + nameWidth + 5 + iconWidth + 10 <= right) {
        setViewFrame(lblNickName_, QRectF(left, 8, nameWidth, 20));
        setViewFrame(richImageView_, QRectF(left + nameWidth, 10, iconWidth, 16));
    } else {
        const qreal iconX = right - 10 - iconWidth;
        setViewFrame(richImageView_, QRectF(iconX, 10, iconWidth, 16));
        setViewFrame(lblNickName_, QRectF(left, 8, iconX - 5 - left, 20));
    }

    rclblContent_->setFont(systemFontOfSize(kContentLabelFontSize));
    rclblContent_->setTextColor(LuvoPalette::kReplyText);
    rclblContent_->setComponents(RichTextLabel::extractTextStyle(
        LuvoNewsView::createRichContent(comment.value(QStringLiteral("content")).toString())));
    const qreal height = std::max(30.0, std::floor(rclblContent_->optimumSize().height() + 5));
    setViewFrame(rclblContent_, QRectF(56, 30, kTextWidth, height));
    setViewTag(btnReplay_, index);
    bottom_ = bottom;
}

void NewsDetailCell3::willDisplay()
{
    const qreal y = viewFrame(this).height() - 0.6;
    setViewFrame(horizontalLine_, bottom_ ? QRectF(0, y, 320, 0.6) : QRectF(10, y, 300, 0.6));
}
