// The normal room's private part: its views, life-cycle flags, timers and the stage's holds, kept
// out of the room's interface as the toolkit's own classes keep theirs. Only the room's own files
// (VideoChatViewController*.cpp) include it.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/News/RoomNewsView.h"
#include "Luvo/Room/LiveShowView.h"
#include "Luvo/Room/RoomGiftUpdate.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/Room/VideoChatViewController.h"

#include "platform/clock.h"
#include "platform/media/video_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QPointer>

#include <memory>
#include <vector>

class ChatWebView;
class RoomContext;

struct VideoChatViewController::Private {
    // The chat pages and the host's information over them, the login panel, the player.
    ChatWebView* chatWebView_ = nullptr;
    ChatWebView* privateChatWebView_ = nullptr;
    QPointer<QWidget> userInfoView_;
    bool shown_ = false;
    QPointer<QWidget> loginPanel_;
    MEngineHandle* player_ = nullptr;
    QString playingUrl_;
    bool joinsWhenShown_ = false;
    bool joined_ = false;
    // Life cycle.
    std::shared_ptr<RoomGiftUpdate> giftUpdate_;
    bool entryConnected_ = false;
    bool bShowGuideView_ = false;
    bool bShowBackBtn_ = false;
    int roomGuideIndex_ = 1;
    QPointer<QWidget> roomGuideView_;
    std::unique_ptr<Timer> loginPromptTimer_;
    TaskHandle backButtonTask_;
    TaskHandle privateChatExtrasTask_;

    // Stage and video.
    int selectedVideoType_ = -1;
    int stageType_ = 0;
    QPointer<RoomNewsView> newsView_;
    // The video and news stages live with the room while another stage shows.
    Retained<VideoView> videoViewHold_;
    Retained<RoomNewsView> newsViewHold_;
    QPointer<LiveShowView> liveShowView_;

    // Shared properties.
    QPointer<JyMagicPannel> magicPannel_;
    std::unique_ptr<RoomTabsBar> tabs_;
    QPointer<JyBadgeBtn> maiXuBtn_;

    // Views.
    QPointer<Button> backButton_;
    QPointer<Label> hostNameLabel_;
    QPointer<QWidget> marqueeBgView_;
    // The marquee's strip and the award banners: on the stage over its video, under the rest.
    QPointer<QWidget> stageLinesView_;
    std::unique_ptr<RoomVideoTypeMenu> videoTypeMenu_;
    QPointer<QWidget> audienceView_;
    QPointer<QWidget> bottomPanel_;

    // The host's name, drawn once, and level in the bar.
    bool hostNameShown_ = false;
    QPointer<ImageView> actorLevelIcon_;

    // The stage, its video and the bar, which the ticket views are put in.
    QPointer<QWidget> stageView_;
    QPointer<VideoView> videoView_;
    QPointer<QWidget> navBar_;

    // The features, which go first (before the views above). The context goes after them: they
    // may reach it until they go.
    std::shared_ptr<RoomContext> featureContext_;
    std::vector<std::shared_ptr<RoomFeature>> features_;
    RoomRedPackets* redPackets_ = nullptr;
    RoomSeats* seats_ = nullptr;
    RoomExtras* extras_ = nullptr;
    RoomMarquee* marquee_ = nullptr;
    RoomVote* vote_ = nullptr;
    RoomLianMai* lianMai_ = nullptr;
    RoomAudience* audience_ = nullptr;
    RoomGifts* gifts_ = nullptr;
    RoomBottomBar* bottomBar_ = nullptr;
    RoomChatPages* chat_ = nullptr;
    RoomActions* actions_ = nullptr;
};
