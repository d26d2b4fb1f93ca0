// One news post as every list of posts shows it: its text as rich text, its picture or media cover,
// the play control of a voice or talk post, the comment and reward counts (or, while the post is
// sent, "Sending ..." and the resend control) and a separator. Built with no post it is the publish
// prompt. It plays voice and talk through the shared player and resends a failed post itself; its
// other taps (the detail, comments, the reward, the picture, the film, the prompt, and deleting the
// user's own post after a long press) go to the screen's post actions, without which they do nothing.
//
//   auto* view = new LuvoNewsView(post, 320, LuvoNewsView::kModeList, true, row);
//   view->setActions(screenActions);
//   view->updateView(otherPost);                       // reused for another post
//   rowHeight = LuvoNewsView::calculateDetailViewHeight(post, 320).height() + 60;
//
// Modes: 0 the profile card (58 x 58 thumbnail beside the text), 1 the room's news stage (a
// speech bubble, 220 wide; counts even while sending), 2 the feed and a user's list (the picture a
// full-width square above the text). Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "platform/notification_names.h"
#include "platform/uikit/edit_menu.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>

class Button;
class ImageView;
class Label;
class RichTextLabel;
class RoomNewsObject;

class LuvoNewsView : public View, public EditMenuResponder {
    Q_OBJECT
public:
    enum Mode { kModeCard = 0, kModeStage = 1, kModeList = 2 };

    // News and comment texts as rich-text markup (notices stay text).
    static QString createRichContent(const QString& text);
    // The pictures the markup names: emoticons and level badges from the package.
    static ImagePtr richContentPicture(const QString& src);

    // The view's size in modes 0 and 1; nil is the publish prompt (80 x 36).
    static QSizeF calculateViewHeight(const std::shared_ptr<UserNewsInfo>& info, int width);
    // The view's size in mode 2.
    static QSizeF calculateDetailViewHeight(const std::shared_ptr<UserNewsInfo>& info, int width);

    LuvoNewsView(std::shared_ptr<UserNewsInfo> info, int width, int mode, bool canReward, QWidget* parent = nullptr);
    ~LuvoNewsView() override;

    // Shows `info` (nil: the publish prompt) in this view.
    void updateView(std::shared_ptr<UserNewsInfo> info);

    // The item publishing this post; its `upload` is the resend. Held weakly.
    std::shared_ptr<RoomNewsObject> newsObj() const { return newsObj_.lock(); }
    void setNewsObj(const std::shared_ptr<RoomNewsObject>& item) { newsObj_ = item; }

    // Where the taps go; held weakly.
    void setActions(LuvoNewsPostActions* actions);
    LuvoNewsPostActions* actions() const { return actions_; }

    std::shared_ptr<UserNewsInfo> info() const { return info_; }
    int mode() const { return mode_; }

    // Taps and answers (public for the lists and tests).
    void onBgButtonClicked();
    void onImageButtonClicked();
    void onAudioButtonClicked();
    void onCommentButtonClicked();
    void onRewardButtonClicked();
    void showDeleteMenu();
    void onDeleteNewsClicked();
    // EditMenuResponder
    bool canPerformAction(const QString& action) const override;
    void performAction(const QString& action) override;

    // The sub-views (tests and the lists).
    Button* bgButton() const { return bgButton_; }
    Button* imageButton() const { return imageButton_; }
    ImageView* imageView() const { return imageView_; }
    ImageView* videoPlayImageView() const { return videoPlayImageView_; }
    RichTextLabel* contentLabel() const { return contentLabel_; }
    View* lineView() const { return lineView_; }
    Button* audioButton() const { return audioButton_; }
    View* commentRewardBgView() const { return commentRewardBgView_; }
    Button* commentCountButton() const { return commentCountButton_; }
    Label* commentCountLabel() const { return commentCountLabel_; }
    Button* rewardCountButton() const { return rewardCountButton_; }
    Label* rewardCountLabel() const { return rewardCountLabel_; }
    View* commentRewardLine() const { return commentRewardLine_; }
    bool isAudioAnimating() const { return audioAnimating_; }
    ImageView* animateLayer() const { return animateLayer_; }
    bool hasDeleteMenu() const { return hasDeleteMenu_; }

private:
    void buildSubviews();
    void clearFill();
    void showPublishButton();
    void fillMedia(int kind);
    int layoutContent(bool beside, qreal top);
    void layoutAudioButton(int kind, qreal bar);
    void layoutCountBar(qreal y);
    void onAudioNotificationReceived(const QVariantMap& userInfo);
    void startAudioAnimating();
    void stopAudioAnimating();
    void startMusicAnimating();
    void stopMusicAnimating();
    void playFetched(const QString& path);
    bool isMine() const;
    void armDeleteMenu();

    std::shared_ptr<UserNewsInfo> info_;
    const int width_;
    const int mode_;
    const bool canReward_;
    std::weak_ptr<RoomNewsObject> newsObj_;

    Button* bgButton_ = nullptr;
    Button* imageButton_ = nullptr;
    ImageView* imageView_ = nullptr;
    ImageView* videoPlayImageView_ = nullptr;
    RichTextLabel* contentLabel_ = nullptr;
    View* lineView_ = nullptr;
    Button* audioButton_ = nullptr;
    ImageView* audioWave_ = nullptr; // the animated wave over the audio button's image
    View* commentRewardBgView_ = nullptr;
    Button* commentCountButton_ = nullptr;
    Label* commentCountLabel_ = nullptr;
    Button* rewardCountButton_ = nullptr;
    Label* rewardCountLabel_ = nullptr;
    View* commentRewardLine_ = nullptr;
    ImageView* animateLayer_ = nullptr;
    QPointer<LuvoNewsPostActions> actions_;
    QObject* longPress_ = nullptr;
    bool audioAnimating_ = false;
    bool observingAudio_ = false;
    bool hasDeleteMenu_ = false;
};
