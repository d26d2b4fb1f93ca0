// What the chat screen of one group reads, without widgets: its history page by page (one page asked
// at a time, given up after 15 s), its live messages, its failed sends, its members' profiles and
// nicknames, and the group's end (removed, dissolved, quitted). It listens to the group chat
// service for the screen and passes on only what concerns its group; the screen sends through
// messages().
//
//   source_ = new LuvoGroupChatDataSource(group->groupID, LuvoXMPPManager::sharedInstance(), this);
//   source_->onPage = [this](const QList<LuvoXMPPMessageObjectPtr>& page, bool first) { ... };
//   source_->fetchPage(0);
//
// Main thread only.
#pragma once

#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class LuvoGroupChatDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr double kPageTimeoutSeconds = 15.0;

    // `manager` outlives this object.
    LuvoGroupChatDataSource(int groupId, LuvoXMPPManager* manager, QObject* parent);
    ~LuvoGroupChatDataSource() override;

    LuvoXMPPManager* manager() const { return manager_; }
    LuvoXMPPGroupMessages& messages() const { return manager_->messages(); }
    // The page of messages older than `seconds` (0: the newest); a page still awaited is given up.
    void fetchPage(double seconds);
    // Pages delivered so far.
    int pagesLoaded() const { return pagesLoaded_; }
    // A member's profile, as onMember.
    void askMember(int userId) { manager_->information().fetchMemberDetailInfo(userId); }

    // --- What the screen hears, each only about this group ----------------------------------------
    // A page, oldest first (`first`: the newest page, the screen's first).
    std::function<void(const QList<LuvoXMPPMessageObjectPtr>& page, bool first)> onPage;
    // No page within kPageTimeoutSeconds.
    std::function<void(bool first)> onPageTimeout;
    // A live message; onGap instead when the store holds a gap before it.
    std::function<void(const LuvoXMPPMessageObjectPtr& message)> onMessage;
    std::function<void()> onGap;
    std::function<void(const QString& msgId)> onSendFailed;
    // Any member's profile (the screen pads the rows of those it shows).
    std::function<void(const LuvoXMPPMemberObj& member)> onMember;
    std::function<void(int userId, const QString& nickname)> onNickname;
    // The group was entered with at most one message unread.
    std::function<void()> onEntered;
    // The user was removed from the group, or it was dissolved.
    std::function<void(bool destroyed)> onGroupGone;
    // The user quitted the group.
    std::function<void()> onQuitted;

    // The service's events (tests may hand the screen one directly).
    void xmppManagerDidFetchChatMsg(const QList<LuvoXMPPMessageObjectPtr>& messages);
    void xmppManagerDidReceiveIncomingChatMsg(const LuvoXMPPMessageObjectPtr& message);
    void xmppManagerDidReceiveErrorMsgCode(const QString& msgId, int code);
    void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg);
    void
    xmppManagerDidReceiveChangeGroupMemberNicknameMsg(const std::shared_ptr<LuvoXMPPChangeGroupMemberNicknameMsg>& msg);
    void xmppManagerDidEnterGroup(const std::shared_ptr<LuvoXMPPEnteredGroupMsg>& msg);
    void xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>& msg);
    void xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>& msg);
    void xmppManagerDidDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>& msg);
    void xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>& msg);

private:
    void onPageTimer(ScheduledTimer& timer);
    void cancelPageTimeout();
    bool mine(int groupId) const { return groupId == groupId_; }

    const int groupId_;
    LuvoXMPPManager* manager_;
    std::unique_ptr<ScheduledTimer> pageTimeout_;
    int pagesLoaded_ = 0;
};
