// The normal room's tabs under the stage: public chat, private chat, audience and the feature box,
// the marker under the chosen tab, the private tab's unread badge and the feature-box tab's marks
// (a dot that blinks while something waits in the box unseen, the "new" mark while an entry of the
// box is new). The room holds one (`VideoChatViewController::tabs()`) and gives it what it asks of
// the room through its port; each tab shows its content here (the chat tabs' pages are the chat
// feature's).
#pragma once

#include <QPointer>
#include <QRectF>

class Button;
class ImageView;
class Label;
class LuvoBaseViewController;
class QWidget;
class RoomAudience;
class RoomBottomBar;
class RoomChatPages;
class RoomLianMai;
class RoomState;

// What the tabs ask of the room that holds them: the features whose pages and panels the tabs
// show and hide (null until made), and the views that hold the audience and the feature box.
class RoomTabsBarPort {
public:
    virtual ~RoomTabsBarPort() = default;
    // The room as a screen: the tabs' taps are its.
    virtual LuvoBaseViewController& screen() = 0;
    virtual const RoomState& roomState() const = 0;
    virtual RoomChatPages* chat() const = 0;
    virtual RoomAudience* audience() const = 0;
    virtual RoomBottomBar* bottomBar() const = 0;
    virtual RoomLianMai* lianMai() const = 0;
    virtual QWidget* audienceView() const = 0;
    virtual QWidget* featureBoxView() const = 0;
};

class RoomTabsBar {
public:
    // Builds the bar in `parent` at `frame`, the public tab chosen.
    RoomTabsBar(RoomTabsBarPort& room, QWidget* parent, const QRectF& frame);

    QWidget* view() const { return bar_; }
    Button* publicChatBtn() const { return publicChatBtn_; }
    Button* privateChatBtn() const { return privateChatBtn_; }
    Button* audienceBtn() const { return audienceBtn_; }
    Button* magicBoxButton() const { return magicBoxButton_; }
    // Whether one of the chat tabs is chosen.
    bool isChatSelected() const;
    bool isFeatureBoxSelected() const;

    // The marker under the chosen tab (made once the room's controls are in).
    void buildMarker();
    QWidget* publicChatBtnArrow() const { return publicChatBtnArrow_; }
    static qreal markerCentreX(Button* button);
    // Marks `tab` alone as chosen; selectTab also slides the marker to it.
    void setSelectedTab(Button* tab);
    void selectTab(Button* tab);
    // The public and private tabs' own steps end here: the chat field comes back.
    void tabChanged(Button* tab);

    // The chat tabs' taps (and the features' asks for them): the audience's list is let go, the
    // page shows, the tab is chosen.
    void openPublicChat();
    void openPrivateChat();

    void onAudienceBtnClicked();
    void onMagicBoxBtnClicked();

    ImageView* imgDotMark() const { return imgDotMark_; }
    ImageView* imgNewTag() const { return imgNewTag_; }
    void setFeatureBoxDot(bool blinking);
    void showNewTag();

    // The unread count over the private tab; hidden at 0.
    void updatePrivateBadge();
    Label* privateBadge() const { return privateBadge_; }

    // A room in HD mode: three tabs in one row `height` high, no private tab; answers the height
    // the bar gave up.
    qreal useHDMode(qreal height);

private:
    void moveTabMarker(Button* button);

    RoomTabsBarPort& room_;
    QPointer<QWidget> bar_;
    QPointer<Button> publicChatBtn_;
    QPointer<Button> privateChatBtn_;
    QPointer<Button> audienceBtn_;
    QPointer<Button> magicBoxButton_;
    QPointer<QWidget> publicChatBtnArrow_;
    QPointer<ImageView> imgDotMark_;
    QPointer<ImageView> imgNewTag_;
    QPointer<Label> privateBadge_;
};
