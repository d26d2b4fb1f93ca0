/*
 * Draws one post as a row or detail view and turns taps on it into calls on the actions object or
 * the shared audio player. Construction builds the subviews once; after that updateView clears the
 * last fill, stores the record and lays out picture, text and bottom row from top to bottom, or
 * shows a publish button when there is no record. The static size functions repeat that arithmetic
 * without a view, so the two must change together. Playback state lives in the shared player,
 * keyed by post id, and comes back through notifications. The delete menu also needs the actions
 * object, which arrives after construction.
 */
#include "Luvo/News/LuvoNewsView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoRichContent.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/RoomNewsObject.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/long_press_gesture.h"
#include "platform/uikit/rich_text_label.h"

#include <QMouseEvent>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace {

// Must equal kContentLabelFontSize: this size measures the text for the static height functions
// and the other draws it, so a difference would make the promised height wrong.
constexpr qreal kLabelFontSize = 14;
constexpr qreal kAudioButtonTitleFontSize = 13;
constexpr QRectF kAudioWaveFrame(10, 9, 18, 18);
constexpr qreal kCountLabelFontSize = 13;
// Starts 5 left of the view and ends at its right edge: -5 + 85 = 80, the width of the publish
// view.
constexpr QRectF kBgButtonFrame(-5, 0, 85, 36);
constexpr qreal kBgButtonTitleFontSize = 15;
constexpr qreal kContentLabelFontSize = 14;
// Measures the count texts that are drawn at kCountLabelFontSize; if the two differ, counts are
// clipped or drift from their icons.
constexpr qreal kFontSize = 13;

// The text beside a thumbnail starts at 78, which is 10 margin + 58 + 10 gap, and a further 10 on
// the right gives the 88 taken off the width elsewhere.
constexpr qreal kThumbSide = 58;
constexpr qreal kBarHeight = 36;

// Pictures of other users' posts come only from the media hosts.
QString mediaHostOnly(const QString& url)
{
    // Gives a null string for any other host, so callers pass on an empty address rather than the
    // one in the record.
    return LuvoTools::isMediaHostUrl(url) ? url : QString();
}

// The text row's height for a label of `width`: the optimum height of the markup, plus 5.
int measuredTextHeight(const QString& content, qreal width)
{
    // A throwaway label with no parent does the measuring; its height of 100 is provisional. Font,
    // picture provider and markup have to match layoutContent, since inline pictures affect the
    // height too. The sum is cut to a whole number: an optimum of 34.2 gives 39.
    RichTextLabel label(QRectF(0, 0, width, 100));
    label.setFont(systemFontOfSize(kLabelFontSize));
    label.setImageProvider(&LuvoNewsView::richContentPicture);
    label.setComponents(RichTextLabel::extractTextStyle(LuvoNewsView::createRichContent(content)));
    return int(label.optimumSize().height() + 5);
}

// Decides both whether the play control is shown and whether the view listens to the player. Type
// 5 has a backdrop but no play control.
bool playsAudio(int mediaType)
{
    return mediaType == 2 || mediaType == 4;
}

} // namespace

// --- Class operations -----------------------------------------------------------------------------

QString LuvoNewsView::createRichContent(const QString& text)
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which would call itself without end.
    return ::createRichContent(text);
}

// Resolves a picture name from the post's markup against a fixed set of names: level badges,
// emotion icons and one extra image. Both the measuring label and the visible one use it, so they
// agree on picture sizes.
ImagePtr LuvoNewsView::richContentPicture(const QString& src)
{
    // Matches one to three digits: "lv12.png" gives the actor icon for level 12 and "v3.png" the
    // rich icon for level 3, while "lv1234.png" falls through to the checks below. Being static,
    // the pattern is built once.
    static const QRegularExpression badge(QStringLiteral("^(lv|v)(\\d{1,3})\\.png$"));
    const QRegularExpressionMatch m = badge.match(src);
    if (m.hasMatch()) {
        const int level = m.captured(2).toInt();
        return m.captured(1) == u"lv" ? LuvoIconManager::getActorLevelIcon(level)
                                      : LuvoIconManager::getRichLevelIcon(level);
    }
    // Linear search with an exact match on the name, and the first hit wins.
    for (int i = 0; i < LuvoIconManager::getEmotionIconCount(); ++i) {
        if (LuvoIconManager::getEmotionIconName(i) == src)
            return LuvoIconManager::getEmotionIcon(i);
    }
    if (src == u"teeth.gif")
        return Image::imageNamed(src);
    // An unknown name yields no picture; it is not looked up as an image file.
    return nullptr;
}

// Size for the layouts with the picture beside the text. It has to equal the frame updateView
// sets: the 48 is 6 above the text, 6 below it and 36 for the bottom row. With media and a text
// height of 40 the result is max(40, 58) + 48 = 106; without media it is 88.
QSizeF LuvoNewsView::calculateViewHeight(const std::shared_ptr<UserNewsInfo>& info, int width)
{
    // The size of the publish button that showPublishButton lays out for a missing post.
    if (!info)
        return {80, 36};
    const bool media = info->mediaType != 0;
    const int h = measuredTextHeight(info->content, media ? width - 88 : width - 20);
    return {qreal(width), qreal(std::max(std::max(h, 30), media ? 58 : 0) + 48)};
}

// Size for the list mode, where the picture is a square above the text. With media, the text
// starts at width - 8 and 42 follows it, hence width + 34: at width 320 and text height 40 that is
// 394. Without media the sum is the same as in calculateViewHeight, and a null post counts as the
// minimum text height of 30.
QSizeF LuvoNewsView::calculateDetailViewHeight(const std::shared_ptr<UserNewsInfo>& info, int width)
{
    const int h = info ? measuredTextHeight(info->content, width - 20) : 0;
    const bool media = info && info->mediaType != 0;
    return {qreal(width), qreal(std::max(h, 30) + (media ? width + 34 : 48))};
}

// --- Building -----------------------------------------------------------------------------------

LuvoNewsView::LuvoNewsView(std::shared_ptr<UserNewsInfo> info, int width, int mode, bool canReward, QWidget* parent)
    : View(QRectF(0, 0, width, 36), parent), width_(width), mode_(mode), canReward_(canReward)
{
    // The subviews must exist before updateView, which shows, hides and moves them. The height of
    // 36 given to the base is provisional, as the first fill sets the real one.
    setObjectName(QStringLiteral("newsView"));
    buildSubviews();
    updateView(std::move(info));
}

LuvoNewsView::~LuvoNewsView()
{
    // The observers hold callbacks that capture this view, so they must go with it, or a later
    // notice would call into a destroyed object.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Creates what stays for the view's whole life; the text label, the long press and the spinning
// disc are made later, as needed. Creation order is stacking order, so a view made later lies over
// its earlier siblings.
void LuvoNewsView::buildSubviews()
{
    bgButton_ = new Button(QRectF(), this);
    bgButton_->setObjectName(QStringLiteral("bgButton"));
    if (mode_ == kModeStage) {
        if (ImagePtr normal = Image::imageNamed(QStringLiteral("room_MessageList_bg_normal")))
            bgButton_->setBackgroundImageForState(normal->stretchableImageWithLeftCapWidthTopCapHeight(12, 22));
        if (ImagePtr pressed = Image::imageNamed(QStringLiteral("room_MessageList_bg_pressed")))
            bgButton_->setBackgroundImageForState(pressed->stretchableImageWithLeftCapWidthTopCapHeight(12, 22),
                                                  ControlStateHighlighted);
    }
    bgButton_->addTarget(this, [this](Button*) { onBgButtonClicked(); });

    // The mode is fixed at construction, so these frames stay put over refills. At width 320 the
    // list mode gets a 300 by 300 square, the others the 58 thumbnail.
    const QRectF imageFrame =
        mode_ == kModeList ? QRectF(10, 6, width_ - 20, width_ - 20) : QRectF(10, 6, kThumbSide, kThumbSide);
    imageButton_ = new Button(imageFrame, this);
    imageButton_->setObjectName(QStringLiteral("imageButton"));
    imageButton_->addTarget(this, [this](Button*) { onImageButtonClicked(); });
    // A filling picture may be larger than the thumbnail, and the clip cuts off what sticks out.
    setClipsToBounds(imageButton_, true);
    // The picture itself: fitted into the square of the list, filling the thumbnail elsewhere.
    imageView_ = new ImageView(QRectF(QPointF(0, 0), imageFrame.size()), imageButton_);
    imageView_->setObjectName(QStringLiteral("newsImage"));
    imageView_->setContentMode(mode_ == kModeList ? ContentMode::ScaleAspectFit : ContentMode::ScaleAspectFill);
    // The picture covers its button, so it must not take the taps meant for it.
    setUserInteractionEnabled(imageView_, false);
    // A sibling laid over the picture button with the same frame; fillMedia shows it for type 3.
    videoPlayImageView_ = new ImageView(imageFrame, this);
    videoPlayImageView_->setObjectName(QStringLiteral("videoPlayImageView"));
    videoPlayImageView_->setContentMode(ContentMode::Center);
    setUserInteractionEnabled(videoPlayImageView_, false);
    setViewHidden(videoPlayImageView_, true);
    videoPlayImageView_->setImage(Image::imageNamed(mode_ == kModeList ? QStringLiteral("news_detail_video_play_n")
                                                                       : QStringLiteral("room_MessageList_play1")));

    lineView_ = new View(QRectF(), this);
    lineView_->setObjectName(QStringLiteral("lineView"));
    setViewBackgroundColor(lineView_, LuvoPalette::kHairline);

    audioButton_ = new Button(QRectF(0, 0, 80, kBarHeight), this);
    audioButton_->setObjectName(QStringLiteral("audioButton"));
    audioButton_->setTitleFont(systemFontOfSize(kAudioButtonTitleFontSize));
    audioButton_->setTitleColorForState(LuvoPalette::kDarkText);
    // Top and bottom insets of 9 leave 18 of the 36 points for the icon, the same band as
    // kAudioWaveFrame, so the moving wave appears at the height of the still icon it replaces.
    audioButton_->setImageEdgeInsets({9, 0, 9, 58});
    audioButton_->setContentEdgeInsets({0, 10, 0, 0});
    audioButton_->setTitleEdgeInsets({0, 6, 0, 0});
    audioButton_->addTarget(this, [this](Button*) { onAudioButtonClicked(); });
    audioWave_ = new ImageView(kAudioWaveFrame, audioButton_);
    audioWave_->setObjectName(QStringLiteral("audioWave"));
    setUserInteractionEnabled(audioWave_, false);
    audioWave_->setAnimationImages({Image::imageNamed(QStringLiteral("wave_black_1")),
                                    Image::imageNamed(QStringLiteral("wave_black_2")),
                                    Image::imageNamed(QStringLiteral("wave_black_3"))});
    audioWave_->setAnimationDuration(1000);
    setViewHidden(audioWave_, true);

    commentRewardBgView_ = new View(QRectF(width_ / 2.0, 0, width_ / 2.0, kBarHeight), this);
    commentRewardBgView_->setObjectName(QStringLiteral("commentRewardBgView"));
    commentCountButton_ = new Button(QRectF(), commentRewardBgView_);
    commentCountButton_->setObjectName(QStringLiteral("commentCountButton"));
    // canReward_ chooses between icon variants and nothing more here; the tap handlers do not look
    // at it.
    commentCountButton_->setImageForState(Image::imageNamed(canReward_ ? QStringLiteral("news_can_comment.png")
                                                                       : QStringLiteral("news_can_not_comment.png")));
    commentCountButton_->addTarget(this, [this](Button*) { onCommentButtonClicked(); });
    rewardCountButton_ = new Button(QRectF(), commentRewardBgView_);
    rewardCountButton_->setObjectName(QStringLiteral("rewardCountButton"));
    rewardCountButton_->addTarget(this, [this](Button*) { onRewardButtonClicked(); });
    commentRewardLine_ = new View(QRectF(), commentRewardBgView_);
    setViewBackgroundColor(commentRewardLine_, LuvoPalette::kHairline);
    for (Label** label : {&commentCountLabel_, &rewardCountLabel_}) {
        *label = new Label(QRectF(), commentRewardBgView_);
        (*label)->setFont(systemFontOfSize(kCountLabelFontSize));
        (*label)->setTextColor(LuvoPalette::kDimText);
        // The labels lie over the count buttons, which span icon and number together, so a tap on
        // the number has to reach the button.
        setUserInteractionEnabled(*label, false);
    }
    commentCountLabel_->setObjectName(QStringLiteral("commentCountLabel"));
    rewardCountLabel_->setObjectName(QStringLiteral("rewardCountLabel"));
}

// --- Filling ------------------------------------------------------------------------------------

void LuvoNewsView::updateView(std::shared_ptr<UserNewsInfo> info)
{
    // Must come before the new record is stored and laid out: it removes the old label, observer
    // and recognizer, which would otherwise pile up with every refill.
    clearFill();
    info_ = std::move(info);
    if (!info_) {
        showPublishButton();
        return;
    }
    const int kind = info_->mediaType;
    const bool media = kind != 0;
    fillMedia(kind);
    const bool beside = media && mode_ != kModeList;
    // In the list mode the text starts below the square: 6 + (width - 20) + 6 = width - 8, so 312
    // at width 320.
    const qreal top = mode_ == kModeList && media ? width_ - 8 : 6;
    const int row = layoutContent(beside, top);

    // The bottom row.
    const qreal bar = top + row + 6;
    setViewHidden(lineView_, false);
    setViewFrame(lineView_, mode_ == kModeStage ? QRectF(0, bar, width_, 0.6) : QRectF(10, bar, width_ - 20, 0.6));
    bgButton_->setTitleForState(QString());
    // The total height is top + row + 42, where 42 is the gap of 6 before the bar plus the bar's
    // 36. In stage mode the background begins 5 to the left and is 5 wider, so its right edge
    // still meets the view's.
    setViewFrame(bgButton_, mode_ == kModeStage ? QRectF(-5, 0, width_ + 5, top + row + 42)
                                                : QRectF(0, 0, width_, top + row + 42));
    // Changes the size but keeps the position, which belongs to whoever placed the view.
    setViewFrame(this, QRectF(viewFrame(this).topLeft(), QSizeF(width_, top + row + 42)));
    layoutAudioButton(kind, bar);
    layoutCountBar(bar);

    // A view filled while its post is already playing has missed the earlier notices, so it asks
    // the player to post its status again. This has to follow layoutAudioButton, which registers
    // the observer.
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    if (info_->newsId != 0 && player->playingAudioId() == info_->newsId)
        player->postStatus();

    armDeleteMenu();
}

// The user's own post gets the delete menu; whose post it is the actions tell, so a view given
// its actions after the fill is armed then.
void LuvoNewsView::armDeleteMenu()
{
    // Called from both updateView and setActions, in either order; the check on longPress_ keeps a
    // second call from adding another recognizer.
    if (longPress_ || !isMine())
        return;
    longPress_ = new LongPressGestureRecognizer(bgButton_, [this] { showDeleteMenu(); });
    hasDeleteMenu_ = true;
}

// What the last fill left: playback marks, the text, the delete menu, the player's notices.
void LuvoNewsView::clearFill()
{
    stopMusicAnimating();
    stopAudioAnimating();
    if (contentLabel_) {
        removeFromSuperview(contentLabel_);
        contentLabel_ = nullptr;
    }
    // Whether the menu belongs here depends on the post, so it is dropped on every fill and armed
    // again after a new ownership check.
    delete longPress_;
    longPress_ = nullptr;
    hasDeleteMenu_ = false;
    // The flag records whether this fill registered for status notices. Removing by name leaves
    // the view's other observers alone.
    if (observingAudio_) {
        NotificationCenter::defaultCenter().removeObserver(this, kAudioPlayerStatusNotification);
        observingAudio_ = false;
    }
}

// No post: the view is the "publish" button alone.
void LuvoNewsView::showPublishButton()
{
    setViewFrame(bgButton_, kBgButtonFrame);
    bgButton_->setTitleForState(QStringLiteral("＋%1").arg(localizedString(QStringLiteral("Button Publish News"))));
    bgButton_->setTitleFont(systemFontOfSize(kBgButtonTitleFontSize));
    bgButton_->setTitleColorForState(LuvoPalette::kAccent);
    // The text label is not in this list because clearFill has already removed it. Each of these
    // is shown or hidden again by the next fill that has a post.
    for (QWidget* v :
         {static_cast<QWidget*>(imageButton_), static_cast<QWidget*>(lineView_), static_cast<QWidget*>(audioButton_),
          static_cast<QWidget*>(commentRewardBgView_), static_cast<QWidget*>(videoPlayImageView_)})
        setViewHidden(v, true);
    setViewFrame(this, QRectF(viewFrame(this).topLeft(), QSizeF(80, 36)));
}

// The picture (or a film's thumbnail, a talk's or song's backdrop) for posts with media.
void LuvoNewsView::fillMedia(int kind)
{
    setViewHidden(imageButton_, kind == 0);
    setViewHidden(videoPlayImageView_, kind != 3);
    if (kind == 0)
        return;
    // A thumbnail held in the record wins over its address, so nothing is downloaded for it.
    const ImagePtr local = info_->thumb.isNull() ? nullptr : Image::create(info_->thumb);
    // A load started for the previous post could finish late and overwrite this one's picture,
    // including the fixed backdrops below.
    WebImage::cancelCurrentImageLoad(imageView_);
    // No placeholder is given for a film; the black background stands behind the play mark while
    // the thumbnail loads.
    if (kind == 3) {
        setViewBackgroundColor(imageButton_, Qt::black);
        if (local)
            imageView_->setImage(local);
        else
            WebImage::setImageWithURL(imageView_, mediaHostOnly(info_->thumbUrl));
    } else if (kind == 4) {
        setViewBackgroundColor(imageButton_, LuvoPalette::kHairline);
        imageView_->setImage(Image::imageNamed(mode_ == kModeList ? QStringLiteral("news_detail_music_talk_default")
                                                                  : QStringLiteral("room_shuo_bg")));
    } else if (kind == 5) {
        setViewBackgroundColor(imageButton_, LuvoPalette::kHairline);
        imageView_->setImage(Image::imageNamed(QStringLiteral("room_kge_bg")));
    } else {
        setViewBackgroundColor(imageButton_, LuvoPalette::kHairline);
        const ImagePtr placeholder = Image::imageNamed(mode_ == kModeList ? QStringLiteral("news_img_placeholder-1")
                                                                          : QStringLiteral("dynamic_Default-bg"));
        if (local)
            imageView_->setImage(local);
        else
            WebImage::setImageWithURL(imageView_, mediaHostOnly(info_->thumbUrl), placeholder);
    }
}

// The post's text, beside the picture or under it; returns the text row's height.
int LuvoNewsView::layoutContent(bool beside, qreal top)
{
    const qreal textWidth = beside ? width_ - 88 : width_ - 20;
    // The height of 100 is provisional, because the optimum height is known only once the
    // components are set.
    contentLabel_ = new RichTextLabel(QRectF(beside ? 78 : 10, top, textWidth, 100), this);
    contentLabel_->setObjectName(QStringLiteral("contentLabel"));
    contentLabel_->setFont(systemFontOfSize(kContentLabelFontSize));
    contentLabel_->setTextColor(LuvoPalette::kSecondaryText);
    contentLabel_->setImageProvider(&LuvoNewsView::richContentPicture);
    setUserInteractionEnabled(contentLabel_, false);
    contentLabel_->setComponents(RichTextLabel::extractTextStyle(createRichContent(info_->content)));
    // Same sum as measuredTextHeight, then raised to the minimum: an optimum of 20.4 gives 25,
    // which becomes 30, or 58 beside a thumbnail so that the bottom row clears the picture.
    int row = std::max(int(contentLabel_->optimumSize().height() + 5), 30);
    if (beside)
        row = std::max(row, int(kThumbSide));
    setViewFrame(contentLabel_, QRectF(beside ? 78 : 10, top, textWidth, row));
    contentLabel_->show();
    // The label is new and would lie on top of everything. Lowering it first and the background
    // second leaves the background at the very bottom with the text directly above it, under the
    // buttons.
    contentLabel_->lower();
    bgButton_->lower();
    return row;
}

// The voice or talk's play control at the start of the bottom row, for posts that play one.
void LuvoNewsView::layoutAudioButton(int kind, qreal bar)
{
    if (playsAudio(kind)) {
        setViewHidden(audioButton_, false);
        setViewFrame(audioButton_, QRectF(0, bar, 80, kBarHeight));
        audioButton_->setImageForState(Image::imageNamed(kind == 2 ? QStringLiteral("wave_black_3")
                                                                   : QStringLiteral("room_MessageList_play_normal")));
        audioButton_->setTitleForState(LuvoTools::getDurationString(info_->mediaDur));
        // A refill can happen while the control is disabled for a fetch, so the new post must get
        // it back enabled.
        audioButton_->setEnabled(true);
        NotificationCenter::defaultCenter().addObserver(
            this, kAudioPlayerStatusNotification,
            [this](const Notification& n) { onAudioNotificationReceived(n.userInfo); });
        observingAudio_ = true;
    } else {
        setViewHidden(audioButton_, true);
    }
}

namespace {

// A count button spans its icon and the count label beside it; the icon keeps to the button's
// left edge rather than its centre, where it would run into the count.
void setIconAtLeft(Button* button, qreal width)
{
    // The inset on the right takes up what the icon leaves: a button 41 wide with an icon of 20
    // gets 21. With no icon, or one wider than the button, the inset stays within zero and the
    // full width.
    const ImagePtr icon = button->imageForState(ControlStateNormal);
    const qreal iconWidth = icon ? icon->size().width() : 0;
    button->setImageEdgeInsets(EdgeInsets{0, 0, 0, std::max<qreal>(0, width - iconWidth)});
}

} // namespace

// Places everything from the right edge towards the left, since the widths of the numbers vary. At
// width 320 the bar is 160 wide. A reward text of 14 sits at 136 to 150 and its button at 109 to
// 150; the divider is at 104. A comment text of 21 then sits at 78 to 99, its button at 46 to 99.
void LuvoNewsView::layoutCountBar(qreal y)
{
    setViewHidden(commentRewardBgView_, false);
    setViewFrame(commentRewardBgView_, QRectF(width_ / 2.0, y, width_ / 2.0, kBarHeight));
    const qreal barWidth = width_ / 2.0;
    // Stage mode draws the counts whatever the post's state is, but the tap handlers still test
    // the real state, so an unsent post does not react like a sent one.
    const int state = mode_ == kModeStage ? 0 : info_->state;
    const QFont font = systemFontOfSize(kFontSize);
    const QFontMetricsF metrics(font);
    // Clears any separate pressed image, so that the normal image set below is the one that
    // counts.
    rewardCountButton_->setImageForState({}, ControlStateHighlighted);
    if (state == 0) {
        for (QWidget* v : {static_cast<QWidget*>(commentCountButton_), static_cast<QWidget*>(commentCountLabel_),
                           static_cast<QWidget*>(commentRewardLine_), static_cast<QWidget*>(rewardCountButton_)})
            setViewHidden(v, false);
        const QString rewards = LuvoTools::getCountString(info_->rewardCount);
        const QString comments = LuvoTools::getCountString(info_->commentCount);
        const qreal rewardWidth = std::ceil(metrics.horizontalAdvance(rewards));
        const qreal commentWidth = std::ceil(metrics.horizontalAdvance(comments));
        rewardCountLabel_->setText(rewards);
        setViewFrame(rewardCountLabel_, QRectF(barWidth - 10 - rewardWidth, 0, rewardWidth, kBarHeight));
        rewardCountButton_->setImageForState(
            Image::imageNamed(canReward_ ? QStringLiteral("news_can_reward") : QStringLiteral("news_can_not_reward")));
        const qreal rewardButtonWidth = rewardWidth + 27;
        setViewFrame(rewardCountButton_, QRectF(barWidth - 10 - rewardButtonWidth, 0, rewardButtonWidth, kBarHeight));
        setIconAtLeft(rewardCountButton_, rewardButtonWidth);
        const qreal lineX = viewFrame(rewardCountButton_).x() - 5;
        setViewFrame(commentRewardLine_, QRectF(lineX, 10, 0.6, 16));
        commentCountLabel_->setText(comments);
        setViewFrame(commentCountLabel_, QRectF(lineX - 5 - commentWidth, 0, commentWidth, kBarHeight));
        const qreal commentButtonWidth = commentWidth + 32;
        setViewFrame(commentCountButton_, QRectF(lineX - 5 - commentButtonWidth, 0, commentButtonWidth, kBarHeight));
        setIconAtLeft(commentCountButton_, commentButtonWidth);
        return;
    }
    // An unsent post has no counts to show, so the reward label carries the status text instead.
    // State 1 shows the text alone; state 2 adds the button, whose tap uploads the post again.
    setViewHidden(commentCountButton_, true);
    setViewHidden(commentCountLabel_, true);
    setViewHidden(commentRewardLine_, true);
    const QString text = localizedString(state == 1 ? QStringLiteral("Sending ...") : QStringLiteral("Chongfa"));
    const qreal textWidth = std::ceil(metrics.horizontalAdvance(text));
    rewardCountLabel_->setText(text);
    setViewFrame(rewardCountLabel_, QRectF(barWidth - 10 - textWidth, 0, textWidth, kBarHeight));
    setViewHidden(rewardCountButton_, state == 1);
    if (state == 2) {
        rewardCountButton_->setImageForState(Image::imageNamed(QStringLiteral("fangjian-icon4")));
        const qreal w = textWidth + 27;
        setViewFrame(rewardCountButton_, QRectF(barWidth - 10 - w, 0, w, kBarHeight));
        setIconAtLeft(rewardCountButton_, w);
    }
}

// --- Taps ---------------------------------------------------------------------------------------

void LuvoNewsView::setActions(LuvoNewsPostActions* actions)
{
    // Ownership is asked through the actions, so a fill made before this call could not arm the
    // delete menu and it is tried again here.
    actions_ = actions;
    armDeleteMenu();
}

bool LuvoNewsView::isMine() const
{
    // A user id of 0 counts as nobody's, so it never matches, not even a user record that also has
    // 0. Without actions or a logged-in user the answer is no as well.
    if (!info_ || info_->userId == 0)
        return false;
    const std::shared_ptr<MeInfo> me = actions_ ? actions_->currentUser() : nullptr;
    return me && me->userId == info_->userId;
}

// The background button has two roles: without a post it is the publish button and silences the
// player before the menu opens; with one it opens the detail, provided the post is in state 0.
void LuvoNewsView::onBgButtonClicked()
{
    if (!info_) {
        LuvoAudioManager* player = LuvoAudioManager::shareInstance();
        if (player->playingAudioId() != 0)
            player->stop();
        if (actions_)
            actions_->openPublishMenu();
        return;
    }
    if (info_->state == 0 && actions_)
        actions_->openDetail(info_->newsId);
}

void LuvoNewsView::onCommentButtonClicked()
{
    if (info_ && info_->state == 0 && actions_)
        actions_->openComments(info_->newsId);
}

void LuvoNewsView::onRewardButtonClicked()
{
    if (!info_)
        return;
    // The button doubles as the retry control in state 2. Stage mode is excluded because it draws
    // the ordinary count there, and a tap should not start an upload behind it.
    if (info_->state != 0) {
        if (info_->state == 2 && mode_ != kModeStage) {
            if (const std::shared_ptr<RoomNewsObject> item = newsObj())
                item->upload();
        }
        return;
    }
    if (actions_)
        actions_->openReward(info_->newsId);
}

void LuvoNewsView::onImageButtonClicked()
{
    if (!info_ || info_->state != 0 || !actions_)
        return;
    const int kind = info_->mediaType;
    // Types 1 and 2 open the full picture from picUrl, not the thumbnail. Type 3 stops any audio
    // before the film starts. Types 4 and 5 ignore the tap.
    if (kind == 1 || kind == 2) {
        actions_->openPicture(mediaHostOnly(info_->picUrl));
    } else if (kind == 3) {
        LuvoAudioManager* player = LuvoAudioManager::shareInstance();
        if (player->playingAudioId() != 0)
            player->stop();
        actions_->playFilm(mediaHostOnly(LuvoTools::fixIOS5NSStringBug(info_->mediaUrl)));
    }
}

// --- Audio --------------------------------------------------------------------------------------

void LuvoNewsView::onAudioButtonClicked()
{
    if (!info_ || info_->state != 0 || !playsAudio(info_->mediaType))
        return;
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    // The player is already on this post, so no fetch is needed. A voice (type 2) stops on a
    // second tap, while a talk switches between playing and paused; play() gets no path because
    // there is no new file.
    if (info_->newsId != 0 && player->playingAudioId() == info_->newsId) {
        if (info_->mediaType == 2)
            player->stop();
        else if (player->getStatus() != AudioStatusPlaying)
            player->play(QString());
        else
            player->pause();
        return;
    }
    // The player is shared, so another post's audio is stopped before this one is fetched.
    if (player->playingAudioId() != 0)
        player->stop();
    // Blocks further taps, which would start more fetches; playFetched enables the control again
    // whether or not a file came.
    audioButton_->setEnabled(false);
    const QString url = LuvoTools::fixIOS5NSStringBug(info_->mediaUrl);
    auto done = [this](const QString& path) { playFetched(path); };
    if (info_->mediaType == 2)
        LuvoVoiceFetcher::fetchVoice(url, this, done);
    else
        LuvoVoiceFetcher::fetchTalk(url, this, done);
}

void LuvoNewsView::playFetched(const QString& path)
{
    audioButton_->setEnabled(true);
    // Nothing playable came (not AMR, a failed conversion or download): the fetcher has dropped
    // the file, and the control stays as it was.
    if (path.isNull() || !info_)
        return;
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    // The id goes in before play(), because onAudioNotificationReceived drops notices whose
    // playing id is not its own; set afterwards, a notice raised during play() would be lost. If
    // play() fails, the id returns to 0, which stands for no post.
    player->setPlayingAudioId(info_->newsId);
    if (!player->play(path))
        player->setPlayingAudioId(0);
}

// Views with a play control listen to the same notice, so each first checks that the player's
// current id is its own post. A post with id 0 is never matched.
void LuvoNewsView::onAudioNotificationReceived(const QVariantMap& userInfo)
{
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    if (!info_ || info_->newsId == 0 || player->playingAudioId() != info_->newsId)
        return;
    const int status = userInfo.value(QStringLiteral("status")).toInt();
    // The remaining time is cut to whole units, so 42.7 becomes 42; a missing value reads as 0.
    const int left = int(userInfo.value(QStringLiteral("leftTime")).toDouble());
    if (info_->mediaType == 2) {
        if (status == AudioStatusPlaying)
            startAudioAnimating();
        else
            stopAudioAnimating();
        return;
    }
    if (status == AudioStatusPlaying) {
        startMusicAnimating();
        audioButton_->setImageForState(Image::imageNamed(QStringLiteral("room_MessageList_stop_normal")));
        audioButton_->setTitleForState(LuvoTools::getDurationString(left));
    } else {
        // Paused shows what is left, and other states go back to the full length: with a duration
        // of 60, pausing at 42.7 left shows 42, and stopping shows 60.
        stopMusicAnimating();
        audioButton_->setImageForState(Image::imageNamed(QStringLiteral("room_MessageList_play_normal")));
        audioButton_->setTitleForState(
            LuvoTools::getDurationString(status == AudioStatusPaused ? left : info_->mediaDur));
    }
}

void LuvoNewsView::startAudioAnimating()
{
    // Status notices can repeat while the voice plays; the flag keeps them from restarting the
    // wave.
    if (audioAnimating_)
        return;
    audioAnimating_ = true;
    // The still icon is cleared because the wave is drawn in the same place; stopAudioAnimating
    // puts it back.
    audioButton_->setImageForState({});
    setViewHidden(audioWave_, false);
    audioWave_->startAnimating();
}

void LuvoNewsView::stopAudioAnimating()
{
    // clearFill calls this on every fill, so without the check a post of another type would have
    // its button icon replaced by the wave.
    if (!audioAnimating_)
        return;
    audioAnimating_ = false;
    audioWave_->stopAnimating();
    setViewHidden(audioWave_, true);
    audioButton_->setImageForState(Image::imageNamed(QStringLiteral("wave_black_3")));
}

void LuvoNewsView::startMusicAnimating()
{
    // The list mode has no disc. The pointer doubles as the running flag, so repeated playing
    // notices do not stack discs or register the observer twice.
    if (mode_ == kModeList || animateLayer_)
        return;
    // Takes the thumbnail's current frame and covers it with the same backdrop, which then turns;
    // taps are left to the picture button below.
    animateLayer_ = new ImageView(viewFrame(imageButton_), this);
    animateLayer_->setObjectName(QStringLiteral("musicDisc"));
    setUserInteractionEnabled(animateLayer_, false);
    animateLayer_->setImage(Image::imageNamed(info_ && info_->mediaType == 4 ? QStringLiteral("room_shuo_bg")
                                                                             : QStringLiteral("room_kge_bg")));
    animateLayer_->show();
    animateLayer_->addRotationAnimation(QStringLiteral("musicAnimation"), 2 * std::numbers::pi, 6000, 0);
    // When the application becomes active the disc is removed, and the next playing notice for
    // this post creates it anew.
    NotificationCenter::defaultCenter().addObserver(this, kApplicationBecomeActive,
                                                    [this](const Notification&) { stopMusicAnimating(); });
}

void LuvoNewsView::stopMusicAnimating()
{
    if (!animateLayer_)
        return;
    animateLayer_->removeAnimationForKey(QStringLiteral("musicAnimation"));
    removeFromSuperview(animateLayer_);
    animateLayer_ = nullptr;
    // Removed by name, so the player's status observer stays registered and can start the disc
    // again.
    NotificationCenter::defaultCenter().removeObserver(this, kApplicationBecomeActive);
}

// --- Deleting -----------------------------------------------------------------------------------

void LuvoNewsView::showDeleteMenu()
{
    // A post that is being sent (state 1) offers no menu; one in state 2 still can be deleted.
    if (!info_ || info_->state == 1)
        return;
    setFocus();
    // viewFrame is in the parent's coordinates, so the parent goes with it as the reference view.
    // This view is the fallback and the last argument, the one whose performAction handles the
    // choice.
    EditMenu::shared()->setTargetRectInView(viewFrame(this), superview(this) ? superview(this) : this, this);
    EditMenu::shared()->setMenuVisible(true);
}

bool LuvoNewsView::canPerformAction(const QString& action) const
{
    // Limits the menu to the one action that performAction carries out.
    return action == u"delete";
}

void LuvoNewsView::performAction(const QString& action)
{
    if (action == u"delete")
        onDeleteNewsClicked();
}

void LuvoNewsView::onDeleteNewsClicked()
{
    if (!info_ || !actions_)
        return;
    // The post's own voice stops before it goes.
    const int newsId = info_->newsId;
    // The callback runs only after the user says yes, by which time this view may be refilled or
    // gone, so it captures the id by value and not the view. The player is stopped only if it is
    // on this very post; the delete itself is left to the actions object.
    actions_->askToDelete(newsId, [newsId] {
        LuvoAudioManager* player = LuvoAudioManager::shareInstance();
        if (newsId != 0 && player->playingAudioId() == newsId)
            player->stop();
    });
}
