// The normal room's private part: its parts (the way in, the login panel, the bar, the stage, the
// tabs, the features), its views and flags, kept out of the room's interface as the toolkit's own
// classes keep theirs. Only the room's own files (VideoChatViewController*.cpp) include it.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Room/RoomEntry.h"
#include "Luvo/Room/RoomFeatureSet.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/Room/VideoChatViewController.h"

#include "platform/clock.h"

#include <QPointer>

#include <memory>

class ChatWebView;

// The ports the room gives its parts: each part asks the room, and reaches a sibling, only through
// its own port, and the room answers here (VideoChatViewControllerPorts.cpp), so calls go from the
// room down to its parts and never from a part up or across.
class RoomPartPorts final : public RoomLoginPromptPort,
                            public RoomEntryPort,
                            public RoomTabsBarPort,
                            public RoomHeaderBarPort,
                            public RoomStagePort,
                            public RoomVideoTypeMenuPort {
public:
    explicit RoomPartPorts(VideoChatViewController& room) : room_(room) {}

    // Shared by the ports.
    LuvoBaseViewController& screen() override;
    bool isExiting() const override;
    bool isApplicationActive() const override;
    int roomMode() const override;
    bool isOwnRoom() const override;
    const RoomState& roomState() const override;
    RoomChatPages* chat() const override;
    RoomLianMai* lianMai() const override;

    // The way in.
    bool chatPagesReady() const override;
    void keepBarOverRoom() override;
    void connectRoom() override;
    void guideTapped() override;

    // The tabs.
    RoomAudience* audience() const override;
    RoomBottomBar* bottomBar() const override;
    QWidget* audienceView() const override;
    QWidget* featureBoxView() const override;

    // The stage.
    int roomId() const override;
    bool isConnected() const override;
    bool sendMsg(const QString& text) override;
    void playVideo() override;
    RoomSeats* seats() const override;
    Button* buyTicketBtn() const override;
    bool mayPlayStream() const override;
    void showVideoTypeButton() override;
    void showVideoType(int number) override;
    void hideVideoTypeList() override;
    void hideCarrierButton() override;
    void streamLost() override;

    // The bar.
    void checkFollow() override;
    void checkSubscription() override;
    RoomRedPackets* redPackets() const override;
    RoomGifts* gifts() const override;
    void placeSeatsStrip() override;

    // The bar's video-type menu.
    bool isBuyTicketRoom() const override;
    std::shared_ptr<RoomBuyTicketInfo> roomBuyTicketInfo() const override;
    bool isBarShowing() const override;
    int selectedVideoType() const override;
    void changeVideoMode(int type) override;
    bool styleCarrierPlanButton(Button* button) override;
    bool carrierFreeMode() const override;
    void stopVideo() override;

private:
    VideoChatViewController& room_;
};

struct VideoChatViewController::Private {
    explicit Private(VideoChatViewController& room) : ports_(room), entry_(ports_), loginPrompt_(ports_) {}

    // What the parts ask of the room; made first, gone last.
    RoomPartPorts ports_;

    // Life cycle: the way in, the guest's login panel, the entry extras' private chat.
    RoomEntry entry_;
    RoomLoginPrompt loginPrompt_;
    TaskHandle privateChatExtrasTask_;
    // Something covers the room: the first visit's guide (tapped away once), a dialog, speech input.
    bool bShowGuideView_ = false;

    // The stage with its video, the bar over it, the tabs under it.
    std::unique_ptr<RoomStage> stage_;
    std::unique_ptr<RoomHeaderBar> header_;
    std::unique_ptr<RoomTabsBar> tabs_;

    // The chat pages and the host's information over them, the feature box, the audience table and
    // the bottom panel.
    ChatWebView* chatWebView_ = nullptr;
    ChatWebView* privateChatWebView_ = nullptr;
    QPointer<QWidget> userInfoView_;
    QPointer<JyMagicPannel> magicPannel_;
    QPointer<JyBadgeBtn> maiXuBtn_;
    QPointer<QWidget> audienceView_;
    QPointer<QWidget> bottomPanel_;

    // The features, which go first (before the views above).
    RoomFeatureSet features_;
};
