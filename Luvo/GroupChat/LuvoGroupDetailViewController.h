// The profile of one chat group ("群资料"): portrait, name, number, the user's nickname in the
// group, member count and portraits, description, push setting, and a bottom button that enters
// the chat or applies to join. What the viewer may do follows the viewer's role: the owner edits
// portrait, name and description and may dismiss the group; members set their nickname and push
// type, open the member list and enter the chat, and may quit; others may apply.
//
// All data comes from the group chat service; events about other groups leave the screen alone.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/GroupChat/LuvoApplyGroupViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <optional>

class LuvoGroupPortrait;

class LuvoGroupDetailViewController : public LuvoBaseViewController,
                                      public LuvoNoticeViewDelegate,
                                      public LuvoActionSheetDelegate,
                                      public LuvoApplyGroupViewControllerDelegate {
    Q_OBJECT
    // Screens of other folders that find this one on a navigation stack read the group by name.
    Q_PROPERTY(int groupID READ groupID CONSTANT)
public:
    enum Role { NonMember, Member, Owner };
    enum BottomMode { EnterChat = 0, Apply = 1, Reviewing = 2, CannotApply = 3 };
    // Dialog and sheet tags.
    enum Tag {
        kSheetMember = 2001,
        kSheetOwner = 2002,
        kSheetPortrait = 2003,
        kSheetPushType = 2004,
        kNoticeDismiss = 3001,
        kNoticeDismissed = 3002,
        kNoticeName = 3003,
        kNoticeDescription = 3004,
        kNoticeQuit = 3005,
        kNoticeKicked = 3008,
        kNoticeNickname = 3009,
        kNoticeCannotApply = 3010,
    };

    explicit LuvoGroupDetailViewController(int groupID, QObject* parent = nullptr);
    ~LuvoGroupDetailViewController() override;

    int groupID() const { return groupID_; }
    const LuvoXMPPGroupObjectPtr& group() const { return group_; }
    Role role() const { return role_; }
    int bottomMode() const { return bottomMode_; }
    std::optional<QString> myGroupNickname() const { return myNickname_; }
    // Shown while it lasts (tests look at it).
    LuvoNoticeView* notice() const { return notice_; }
    Button* bottomButton() const { return bottomBtn_; }
    ScrollView* scrollView() const { return scroll_; }

    // The bottom button's tap in mode 0, and the actions of the rows.
    void onEnterGroupChat();
    void setBottomBtn(int mode);
    void didApplyGroup(bool applied) override;
    void autoLoginDidCompleted(bool succeeded) override;
    void onRetryButtonTaped(QObject* sender) override;

    // Service events.
    void xmppManagerDidReceiveFetchGroupDetailInfoMsg(const std::shared_ptr<LuvoXMPPGroupDetailInfoMsg>&);
    void xmppManagerDidNotReceiveFetchGroupDetailInfoMsg(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>&);
    void xmppManagerDidNotFetchMemberDetailInfo(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidConfigureGroupMsg(const std::shared_ptr<LuvoXMPPConfiguredGroupMsg>&);
    void xmppManagerDidNotConfigureGroupMsg(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidChangeGroupMemberNicknameMsg(const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>&);
    void xmppManagerDidNotChangeGroupMemberNicknameMsg(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidSetPushNotificationType(const std::shared_ptr<LuvoXMPPSetPushNotificationTypeMsg>&);
    void xmppManagerDidNotSetPushNotificationType(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>&);
    void xmppManagerDidNotQuitGroupMsg(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>&);
    void xmppManagerDidNotDestroyGroupMsg(const LuvoXMPPErrorMsgPtr&);
    void xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>&);
    void xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>&);
    void xmppManagerDidReceiveKickGroupMsg(const std::shared_ptr<LuvoXMPPKickGroupMsg>&);
    void xmppManagerDidReceiveQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuitGroupMsg>&);
    void xmppManagerDidReceiveApproveJoinGroupMsg(const std::shared_ptr<LuvoXMPPApproveJoinGroupMsg>&);

    bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button) override;
    bool noticeViewClickedCancelBtn(LuvoNoticeView* noticeView, Button* button) override;
    void actionSheetClickedButtonAtIndex(LuvoActionSheet* actionSheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    struct Row {
        Button* button = nullptr;
        Label* title = nullptr;
        Label* value = nullptr;
        ImageView* arrow = nullptr;
    };
    Row makeRow(const QString& name, const QString& titleKey, qreal height);
    void reload();
    void fillCommonRows();
    void layoutForRole(Role role);
    void buildMemberPortraits();
    void updateMemberViewByMember(const LuvoXMPPMemberObj& member);
    void refreshNicknameRow();
    void setPushRow(uint type);
    void showCannotApply();
    void showNotice(int tag, const QString& title, const QString& text, const QString& cancel, const QString& confirm,
                    bool tapOutsideCloses, bool warning = false);
    void showTextNotice(int tag, const QString& titleKey, const QString& text, int min, int max, bool multiLine);
    void closeNotice();
    void showSheet(int tag, const QString& destructive, const QStringList& others, const QString& highlighted = {});
    void onRowTapped(const QString& name);
    void removeFromStack();
    bool isMine(const LuvoXMPPMsg& msg) const { return msg.from.toInt() == groupID_; }
    bool isOnTop() const;
    int myUserId() const;

    const int groupID_;
    LuvoXMPPGroupObjectPtr group_;
    Role role_ = NonMember;
    int bottomMode_ = -1;
    std::optional<QString> myNickname_;
    QStringList pushTypeTexts_;

    ScrollView* scroll_ = nullptr;
    ImageView* portraitView_ = nullptr;
    Row portraitRow_, nameRow_, numberRow_, nicknameRow_, memberRow_, descRow_, pushRow_;
    Button* bottomBtn_ = nullptr;
    Retained<LuvoNoticeView> notice_;
    LuvoGroupPortrait* portrait_ = nullptr;
};
