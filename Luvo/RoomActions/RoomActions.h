// The room's actions as a room feature: the follow, live-notice and share buttons on the bar of the
// host's information (the own room's invitation and, for a user who is not a host yet, the host
// application button), sharing the room (a picture of the screen, the share sheet, each target,
// WeChat's answer told in the room) and canvassing for a contest through the same sheet, following
// with the follow prompt a minute after the check found a new viewer not following, the live-start
// notice's dialog, the feature box's invisible-mode entry, and the host's groups, asked of the group
// service, as one feature-box entry. The follow and notice buttons show the room state's Follow and
// Subscription areas. It reaches the room through the context: the follow and notice requests, entering again, the
// bar and the groups' screens are the room's, asked by the context's events.
#pragma once

#include "Luvo/Common/JyControllers.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include "platform/clock.h"
#include "platform/uikit/image.h"

#include <QList>
#include <QPointer>

#include <memory>

class Button;
class JyMagicPannel;
class LuvoXMPPDestroyGroupMsg;
class LuvoXMPPGroupListMsg;
class LuvoXMPPGroupObject;
class LuvoXMPPManager;
class ScheduledTimer;

class RoomActions : public RoomFeature {
    Q_OBJECT
public:
    // The notices these actions show: the live-start notice's question, invisible mode's explanation.
    static constexpr int kNoticeModeLiveNotice = 5;
    static constexpr int kNoticeModeYinshen = 20;
    // The feature box's invisible-mode entry (tag kTagYinshenButton, at most one): "隐身" for a
    // visible user (mysType 1), "退出隐身" for an invisible one (2), none otherwise or in the own
    // room.
    static constexpr int kMysVisible = 1;
    static constexpr int kMysInvisible = 2;
    static constexpr int kTagYinshenButton = 123;

    explicit RoomActions(QObject* parent = nullptr);
    ~RoomActions() override;

    // The bar of the host's information hands over its buttons (before the feature is attached);
    // they are drawn at once and answer once attached.
    void setButtons(Button* follow, Button* notify, Button* share);
    Button* followBtn() const { return followBtn_; }
    Button* notifyBtn() const { return notifyBtn_; }
    Button* shareBtn() const { return shareBtn_; }
    Button* applyBtn() const { return applyBtn_; }
    // The own room's look: no follow or notice, the share button invites friends, and a user who is
    // not a host yet gets the host application button beside it.
    void applyOwnRoomLook();
    // The seats strip's information tab is chosen (the room's checks run only while it is).
    void setChooseInfoSelected(bool selected) { chooseInfoSelected_ = selected; }
    bool chooseInfoSelected() const { return chooseInfoSelected_; }

    // --- Sharing ---------------------------------------------------------------------------------
    void onShareBtnClicked();
    void didClickOnImageIndex(int imageIndex);
    QString getShareTitle() const;
    QString getShareMsgTitle() const;
    QString getShareText() const;
    QString getWeixinShareText() const;
    QString getShareUrl() const;
    QString formatPublishText() const;
    void showShareViewController();
    ImagePtr screenShotImage() const { return screenShotImage_; }
    QString matchTitle() const { return matchTitle_; }
    void setMatchTitle(const QString& title) { matchTitle_ = title; }
    // The share target chosen last in a room's share sheet; -1 before the first.
    static int lastShareIndex();
    // A picture of what the screen shows now, every window of the screen in order.
    ImagePtr screenShot();
    // The share sheet asking friends to vote for the host in the contest `matchTitle`, over the
    // host's picture.
    void canvass(const QString& matchTitle);
    // WeChat's answer to a share comes to the room while it shows (as it appears).
    void listenToShareResults();

    // --- Follow and live-start notice ------------------------------------------------------------
    bool isFollowPromptPending() const;
    void followPrompt();
    void onFollowBtnClicked();
    void onNotifyBtnClicked();
    NoticeReply noticeConfirmed(int noticeMode) override;

    // --- Invisible mode, host application -------------------------------------------------------
    void addYinshenButton();
    void onYinshenBtnClicked(Button* sender);
    void onApplyBtnClicked();

    // --- The host's groups -------------------------------------------------------------------------
    void queryGroups();
    void xmppManagerDidLogin(LuvoXMPPManager* manager);
    void xmppManagerDidFetchUserGroupList(LuvoXMPPManager* manager, const std::shared_ptr<LuvoXMPPGroupListMsg>& msg);
    void xmppManagerDidReceiveDestroyGroupMsg(LuvoXMPPManager* manager,
                                              const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg);
    bool isThisIDCreatedbyHer(int groupId) const;
    void visitHerGroups(JyBadgeBtn* button);
    JyBadgeBtn* btnGroups() const { return btnGroups_; }
    QList<std::shared_ptr<LuvoXMPPGroupObject>> herGroups() const { return herGroups_; }
    // How many times the host's groups were asked for.
    int groupQueries() const { return groupQueries_; }

protected:
    void didAttach() override;

private:
    class Bridge; // the share sheet, the binding, WeChat and the group service answer through it
    bool isBroadcasting() const { return context() && context()->state().liveChatMode; }
    QWidget* room() const;
    JyMagicPannel* featureBox() const;
    void clearShare();
    // What the Follow and Subscription areas of the room state now hold.
    void followChanged();
    void subscriptionChanged();
    // The follow check's answer: a follower's button, else the prompt for a new viewer.
    void didCheckFollow(bool followed);
    void updateFollowButton(bool followed);
    // The follow button's title and picture for either state; the notice button's for its own.
    void drawFollowButton(bool followed);
    void drawNotifyButton();

    std::shared_ptr<Bridge> bridge_;
    QPointer<Button> followBtn_;
    QPointer<Button> notifyBtn_;
    QPointer<Button> shareBtn_;
    QPointer<Button> applyBtn_;
    // The share's picture and the contest it canvasses for, kept until the share is handed over.
    QString matchTitle_;
    ImagePtr screenShotImage_;
    TaskHandle screenShotTask_;
    std::unique_ptr<ScheduledTimer> timerFollowPrompt_;
    bool followCheckSeen_ = false;
    bool chooseInfoSelected_ = true;
    QPointer<JyBadgeBtn> btnGroups_;
    QList<std::shared_ptr<LuvoXMPPGroupObject>> herGroups_;
    int groupQueries_ = 0;
};
