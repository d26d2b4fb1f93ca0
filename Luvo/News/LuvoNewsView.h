// One news post as every list of posts shows it: its text as rich text, its picture or media cover,
// the play control of a voice or talk post, the comment and reward counts (or, while the post is
// sent, "Sending ..." and the resend control) and a separator. Built with no post it is the publish
// prompt. It also owns what a tap on the post does: the detail screen (through the doors), the
// comment box there, the reward hook, the photo browser, the full-screen player for films, voice
// and talk through the shared player, the resend of a failed post and, for the user's own post, a
// long press that deletes it.
//
//   auto* view = new LuvoNewsView(post, 320, LuvoNewsView::kModeList, true, row);
//   view->updateView(otherPost);                       // reused for another post
//   rowHeight = LuvoNewsView::calculateDetailViewHeight(post, 320).height() + 60;
//
// Modes: 0 the profile card (58 x 58 thumbnail beside the text), 1 the room's news stage (a
// speech bubble, 220 wide; counts even while sending), 2 the feed and a user's list (the picture a
// full-width square above the text). Main thread only.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "platform/notification_names.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/edit_menu.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>

class Button;
class ImageView;
class Label;
class MoviePlayerViewController;
class RichTextLabel;
class RoomNewsObject;
class ViewController;

class LuvoNewsView : public View, public PhotoBrowserDelegate, public ActionSheetDelegate, public EditMenuResponder {
    Q_OBJECT
public:
    enum Mode { kModeCard = 0, kModeStage = 1, kModeList = 2 };

    // Actions recorded for the behaviour collector.
    static constexpr int kActionOpenDetail = 143;
    static constexpr int kActionComment = 92;
    static constexpr int kActionReward = 91;
    // Delete replies with a message of their own.
    static constexpr int kTagCodeNewsNotExist = 6030103;
    static constexpr int kTagCodeNewsNotMine = 6030104;

    // News and comment texts as rich-text markup (notices stay text).
    static QString createRichContent(const QString& text);
    // The pictures the markup names: emoticons and level badges from the package.
    static ImagePtr richContentPicture(const QString& src);

    // The view's size in modes 0 and 1; nil is the publish prompt (80 x 36).
    static QSizeF calculateViewHeight(const std::shared_ptr<UserNewsInfo>& info, int width);
    // The view's size in mode 2.
    static QSizeF calculateDetailViewHeight(const std::shared_ptr<UserNewsInfo>& info, int width);

    // The reward panel of a published post over `top` (filled by the rewards' folder; until then a
    // reward tap does nothing). `publishMenu` opens the publish menu over `top` (the prompt's tap).
    static void setRewardHook(std::function<void(ViewController* top, int newsId)> hook);
    static void setPublishMenuHook(std::function<void(ViewController* top)> hook);
    // The reward panel for `newsId` over `top`, through the hook (nothing without one).
    static void openRewardPanel(ViewController* top, int newsId);

    LuvoNewsView(std::shared_ptr<UserNewsInfo> info, int width, int mode, bool canReward, QWidget* parent = nullptr);
    ~LuvoNewsView() override;

    // Shows `info` (nil: the publish prompt) in this view.
    void updateView(std::shared_ptr<UserNewsInfo> info);

    // The item publishing this post; its `upload` is the resend. Held weakly.
    std::shared_ptr<RoomNewsObject> newsObj() const { return newsObj_.lock(); }
    void setNewsObj(const std::shared_ptr<RoomNewsObject>& item) { newsObj_ = item; }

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
    void requestDeleteNew();

    // PhotoBrowserDelegate
    int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) override { return 1; }
    QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) override;
    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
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
    void layoutCountBar(qreal y);
    void onAudioNotificationReceived(const QVariantMap& userInfo);
    void startAudioAnimating();
    void stopAudioAnimating();
    void startMusicAnimating();
    void stopMusicAnimating();
    void playFetched(const QString& path);
    ViewController* topScreen() const;
    bool isMine() const;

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
    QPointer<MoviePlayerViewController> moviePlayer_;
    QObject* longPress_ = nullptr;
    bool audioAnimating_ = false;
    bool observingAudio_ = false;
    bool hasDeleteMenu_ = false;
};
