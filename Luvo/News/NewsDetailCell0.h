// The detail screen's first row: the post itself, played in place. The author row (portrait,
// nickname, badges) over the media stage: the picture with the player of the post's kind over it
// (a voice, a talk or a film: NewsDetailMediaPanels.h); then the text, the publish time and the
// reward count. Filled from the post's record.
//
//   cell->setButtonTarget(screen);                // reward, picture, author taps
//   cell->setInfoRefresh(post, false);            // a fresh fill: every playback stops first
//   cell->stopAudio(true); cell->stopVideo();     // the post was deleted
//
// Main thread only.
#pragma once

#include "Luvo/News/LuvoNewsDetailDataSource.h"
#include "Luvo/News/NewsDetailMediaPanels.h"

#include "platform/uikit/table_view.h"

class Button;
class ImageView;
class Label;
class RichTextLabel;
class View;

// What the cell's buttons ask of the detail screen.
class NewsDetailCell0Target {
public:
    virtual ~NewsDetailCell0Target() = default;
    virtual void onBtnReward() = 0;
    virtual void onBtnImage() = 0;
    virtual void onBtnMaskNameCard(int userId) = 0;
};

class NewsDetailCell0 : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 320;
    static constexpr qreal kStageSide = NewsDetailMedia::kStageSide;

    NewsDetailCell0();
    ~NewsDetailCell0() override;

    void setButtonTarget(NewsDetailCell0Target* target) { target_ = target; }
    // `refresh` NO: a fresh fill that ends every playback; YES: a re-fill after the post changed,
    // running playback left alone.
    void setInfoRefresh(const LuvoNewsDetailPost& post, bool refresh);
    QString getImageUrl() const { return strImageUrl_; }
    void updateHeight(qreal textHeight);
    // Stops the shared player; YES also deletes the playable file.
    void stopAudio(bool deleteFile);
    void stopVideo();

    // The players over the picture; the one of the post's kind shows.
    NewsDetailVoicePanel* voicePanel() const { return voice_; }
    NewsDetailTalkPanel* talkPanel() const { return talk_; }
    NewsDetailVideoPanel* videoPanel() const { return video_; }
    RichTextLabel* contentLabel() const { return rclblContent_; }
    Label* lblRewardCount() const { return lblRewardCount_; }
    qreal cellHeight() const { return height_; }

private:
    void buildViews();
    void buildRewardPanel();

    NewsDetailCell0Target* target_ = nullptr;
    View* viewBorder_ = nullptr;
    Button* imgHeadIcon_ = nullptr;
    Label* lblNickName_ = nullptr;
    ImageView* levelImageView_ = nullptr;
    ImageView* richImageView_ = nullptr;
    Button* btnMaskNameCard_ = nullptr;
    View* stageView_ = nullptr;
    ImageView* imgContent_ = nullptr;
    Button* btnImage_ = nullptr;
    NewsDetailVoicePanel* voice_ = nullptr;
    NewsDetailTalkPanel* talk_ = nullptr;
    NewsDetailVideoPanel* video_ = nullptr;
    RichTextLabel* rclblContent_ = nullptr;
    View* horizontalLine_ = nullptr;
    View* rewardPannel_ = nullptr;
    Label* lblPublishTime_ = nullptr;
    Label* lblRewardCount_ = nullptr;
    ImageView* imgRewardIcon_ = nullptr;
    Button* btnReward_ = nullptr;

    QString strImageUrl_;
    qreal height_ = 0;
};
