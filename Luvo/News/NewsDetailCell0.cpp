#include "Luvo/News/NewsDetailCell0.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/rich_text_label.h"

#include <cmath>

namespace {

constexpr qreal kNickNameLabelFontSize = 15;
constexpr qreal kPublishTimeLabelFontSize = 12;
constexpr qreal kRewardCountLabelFontSize = 13;
constexpr QRectF kHeadIconImageFrame(10, 10, 40, 40);
constexpr QRectF kNickNameLabelFrame(58, 10, 200, 20);
constexpr QRectF kLevelImageViewFrame(58, 33, 34, 16);
constexpr QRectF kRichImageViewFrame(96, 33, 44, 16);
constexpr QRectF kPublishTimeLabelFrame(10, 0, 150, 36);
constexpr QRectF kRewardCountLabelFrame(200, 0, 110, 36);
constexpr QRectF kRewardIconImageFrame(0, 9, 18, 18);
constexpr QRectF kRewardButtonFrame(170, 0, 150, 36);
constexpr qreal kContentLabelFontSize = 14;

constexpr qreal kStageTop = 60;

QString mediaHostOnly(const QString& url)
{
    return LuvoTools::isMediaHostUrl(url) ? url : QString();
}

Label* label(const QRectF& frame, QWidget* parent, qreal size, const QColor& color, const char* name)
{
    auto* l = new Label(frame, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(systemFontOfSize(size));
    l->setTextColor(color);
    setUserInteractionEnabled(l, false);
    return l;
}

} // namespace

// --- Building -------------------------------------------------------------------------------------

NewsDetailCell0::NewsDetailCell0() : TableViewCell(TableViewCell::Style::Default, QStringLiteral("NewsDetailCell0"))
{
    setSelectionStyle(SelectionStyle::None);
    buildViews();
}

NewsDetailCell0::~NewsDetailCell0() = default;

void NewsDetailCell0::buildViews()
{
    QWidget* content = contentView();
    setViewBackgroundColor(this, Qt::white);
    viewBorder_ = new View(QRectF(0, 0, kWidth, 100), content);
    ViewLayer::of(viewBorder_)->setBorderWidth(0.6);
    ViewLayer::of(viewBorder_)->setBorderColor(LuvoPalette::kHairline);
    setUserInteractionEnabled(viewBorder_, false);

    btnMaskNameCard_ = new Button(QRectF(0, 0, kWidth, kStageTop), content);
    btnMaskNameCard_->setObjectName(QStringLiteral("btnMaskNameCard"));
    btnMaskNameCard_->setBackgroundImageForState(Image::create([] {
                                                     QImage grey(2, 2, QImage::Format_RGB32);
                                                     grey.fill(LuvoPalette::kHairline);
                                                     return grey;
                                                 }()),
                                                 ControlStateHighlighted);
    btnMaskNameCard_->addTarget(this, [this](Button*) {
        if (target_)
            target_->onBtnMaskNameCard(viewTag(btnMaskNameCard_));
    });
    imgHeadIcon_ = new Button(kHeadIconImageFrame, content);
    imgHeadIcon_->setObjectName(QStringLiteral("imgHeadIcon"));
    ViewLayer::of(imgHeadIcon_)->setCornerRadius(4);
    setClipsToBounds(imgHeadIcon_, true);
    setUserInteractionEnabled(imgHeadIcon_, false);
    lblNickName_ = label(kNickNameLabelFrame, content, kNickNameLabelFontSize, LuvoPalette::kDarkText, "lblNickName");
    levelImageView_ = new ImageView(kLevelImageViewFrame, content);
    richImageView_ = new ImageView(kRichImageViewFrame, content);

    stageView_ = new View(QRectF(10, kStageTop, kStageSide, kStageSide), content);
    stageView_->setObjectName(QStringLiteral("stageView"));
    setClipsToBounds(stageView_, true);
    imgContent_ = new ImageView(QRectF(0, 0, kStageSide, kStageSide), stageView_);
    imgContent_->setObjectName(QStringLiteral("imgContent"));
    imgContent_->setContentMode(ContentMode::ScaleAspectFit);
    btnImage_ = new Button(QRectF(0, 0, kStageSide, kStageSide), stageView_);
    btnImage_->setObjectName(QStringLiteral("btnImage"));
    btnImage_->addTarget(this, [this](Button*) {
        if (target_)
            target_->onBtnImage();
    });

    voice_ = new NewsDetailVoicePanel(stageView_);
    talk_ = new NewsDetailTalkPanel(stageView_);
    video_ = new NewsDetailVideoPanel(stageView_);
    for (View* panel : std::initializer_list<View*>{voice_, talk_, video_})
        setViewHidden(panel, true);

    rclblContent_ = new RichTextLabel(QRectF(10, kStageTop, kStageSide, 30), content);
    rclblContent_->setObjectName(QStringLiteral("rclblContent"));
    rclblContent_->setImageProvider(&LuvoNewsView::richContentPicture);
    horizontalLine_ = new View(QRectF(10, 0, kStageSide, 0.6), content);
    setViewBackgroundColor(horizontalLine_, LuvoPalette::kHairline);

    buildRewardPanel();
}

void NewsDetailCell0::buildRewardPanel()
{
    QWidget* content = contentView();
    rewardPannel_ = new View(QRectF(0, 0, kWidth, 36), content);
    rewardPannel_->setObjectName(QStringLiteral("rewardPannel"));
    lblPublishTime_ = label(kPublishTimeLabelFrame, rewardPannel_, kPublishTimeLabelFontSize, LuvoPalette::kDimText,
                            "lblPublishTime");
    lblRewardCount_ = label(kRewardCountLabelFrame, rewardPannel_, kRewardCountLabelFontSize, LuvoPalette::kDimText,
                            "lblRewardCount");
    lblRewardCount_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    imgRewardIcon_ = new ImageView(kRewardIconImageFrame, rewardPannel_);
    imgRewardIcon_->setImage(Image::imageNamed(QStringLiteral("news_can_reward")));
    setUserInteractionEnabled(imgRewardIcon_, false);
    btnReward_ = new Button(kRewardButtonFrame, rewardPannel_);
    btnReward_->setObjectName(QStringLiteral("btnReward"));
    btnReward_->addTarget(this, [this](Button*) {
        if (target_)
            target_->onBtnReward();
    });
}

// --- Filling --------------------------------------------------------------------------------------

void NewsDetailCell0::setInfoRefresh(const LuvoNewsDetailPost& post, bool refresh)
{
    strImageUrl_.clear();
    setViewTag(btnMaskNameCard_, post.userId);
    WebImage::setImageWithURL(imgHeadIcon_, mediaHostOnly(post.portraitUrl),
                              Image::imageNamed(post.male ? QStringLiteral("man.png") : QStringLiteral("wommen.png")));
    lblNickName_->setText(post.nickname);
    levelImageView_->setImage(LuvoIconManager::getActorLevelIcon(post.actorLevel));
    richImageView_->setImage(LuvoIconManager::getRichLevelIcon(post.richLevel));

    rclblContent_->setFont(systemFontOfSize(kContentLabelFontSize));
    rclblContent_->setComponents(RichTextLabel::extractTextStyle(LuvoNewsView::createRichContent(post.content)));
    setUserInteractionEnabled(rclblContent_, false);
    rclblContent_->setTextColor(LuvoPalette::kReplyText);
    const qreal textHeight = std::max(rclblContent_->optimumSize().height() + 5, 30.0);

    lblPublishTime_->setText(LuvoTools::formatYearDate(post.publishedTimeMs / 1000));
    lblRewardCount_->setText(LuvoTools::formatDecimalStyleNumber(post.rewardCount));
    const qreal countWidth =
        std::ceil(QFontMetricsF(lblRewardCount_->font()).horizontalAdvance(lblRewardCount_->text()));
    const QRectF count = viewFrame(lblRewardCount_);
    setViewFrame(imgRewardIcon_, QRectF(count.right() - countWidth - 5 - 18, 9, 18, 18));

    if (!post.hasMedia) {
        setViewHidden(stageView_, true);
        if (!refresh) {
            stopAudio(false);
            stopVideo();
        }
        updateHeight(textHeight);
        return;
    }
    setViewHidden(stageView_, false);
    const int kind = post.mediaType;
    if (kind != 0)
        setViewBackgroundColor(imgContent_, kind == 3 ? QColor(Qt::black) : LuvoPalette::kHairline);
    if (kind == 4 && post.pictureUrl.isEmpty()) {
        imgContent_->setImage(Image::imageNamed(QStringLiteral("news_detail_music_talk_default.png")));
    } else if (!post.pictureUrl.isEmpty()) {
        strImageUrl_ = post.pictureUrl;
        WebImage::setImageWithURL(imgContent_, mediaHostOnly(strImageUrl_),
                                  Image::imageNamed(QStringLiteral("news_img_placeholder-1.png")));
    }

    if (!refresh) {
        voice_->stopAnimating();
        talk_->reset();
        LuvoAudioManager::shareInstance()->stop();
        stopVideo();
    }

    setViewHidden(voice_, kind != 2);
    setViewHidden(talk_, kind != 4);
    if (kind == 2)
        voice_->setVoice(LuvoTools::getDurationString(post.mediaDur), post.mediaAddress);
    else if (kind == 4)
        talk_->setTalk(LuvoTools::getDurationString(post.mediaDur), post.mediaAddress);
    if (kind == 3) {
        if (!refresh)
            video_->initVideo(post.mediaAddress);
    } else {
        setViewHidden(video_, true);
    }
    updateHeight(textHeight);
}

void NewsDetailCell0::updateHeight(qreal h)
{
    const qreal top = isViewHidden(stageView_) ? kStageTop : kStageTop + kStageSide + 15;
    setViewFrame(rclblContent_, QRectF(10, top, kStageSide, h));
    setViewFrame(horizontalLine_, QRectF(10, top + h + 1, kStageSide, 0.6));
    setViewFrame(rewardPannel_, QRectF(0, top + h + 10, kWidth, 36));
    height_ = top + h + 10 + 36;
    setViewFrame(this, QRectF(viewFrame(this).topLeft(), QSizeF(kWidth, height_)));
    setViewFrame(viewBorder_, QRectF(0, 0, kWidth, height_));
}

// --- Playback -------------------------------------------------------------------------------------

void NewsDetailCell0::stopAudio(bool deleteFile)
{
    LuvoAudioManager::shareInstance()->stop();
    voice_->stopAnimating();
    if (deleteFile) {
        voice_->deletePlayFile();
        talk_->deletePlayFile();
    }
}

void NewsDetailCell0::stopVideo()
{
    video_->stopVideo();
}
