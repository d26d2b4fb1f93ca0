// The chat rows of one group, without widgets: it builds and holds them (JyChatRows) from its
// history page by page (one page asked at a time, given up after 15 s), from the live messages
// (an own message's echo confirms its pending row instead of adding one), from the failed sends,
// the members' profiles and nicknames, and from the screen's own sends. It listens to the group
// chat service for the screen and takes only what concerns its group; of the group's end
// (removed, dissolved, quitted) it tells the screen. The screen's table draws the rows.
//
//   source_ = new LuvoGroupChatDataSource(group->groupID, LuvoXMPPManager::sharedInstance(), this);
//   table_->setRows(source_->sharedRows());
//   source_->onPage = [this](int count, bool first) { ...; table_->reloadData(); };
//   source_->fetchPage(0);
//
// Main thread only.
#pragma once

#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/JyChatRows.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class LuvoGroupChatDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr double kPageTimeoutSeconds = 15.0;
    // A full page: more may lie before it.
    static constexpr int kPageSize = 20;
    // A typed text goes out this long after its row shows.
    static constexpr qint64 kTextSendDelayMs = 250;

    // `manager` outlives this object.
    LuvoGroupChatDataSource(int groupId, LuvoXMPPManager* manager, QObject* parent);
    ~LuvoGroupChatDataSource() override;

    LuvoXMPPManager* manager() const { return manager_; }
    LuvoXMPPGroupMessages& messages() const { return manager_->messages(); }
    // The page of messages older than `seconds` (0: the newest); a page still awaited is given up.
    void fetchPage(double seconds);
    // Pages delivered so far.
    int pagesLoaded() const { return pagesLoaded_; }

    // --- The rows ------------------------------------------------------------------------------------
    JyChatRows& rows() const { return *rows_; }
    // For the table that draws them (it keeps them while it lives).
    std::shared_ptr<JyChatRows> sharedRows() const { return rows_; }
    // A stored message of the group as its row, with the sender's details asked for; an own
    // message's echo (`live`) confirms its pending row instead. Nothing for a kind no row shows.
    void addRowForMessage(const LuvoXMPPMessageObjectPtr& message, bool live);
    // The members' rows take the profiles the service holds now: what the application learnt of
    // them elsewhere meanwhile (a profile card opened over the chat) shows on their rows.
    void refreshMembersFromService();
    // The thumbnail size a picture of `original` shows at: fitted into 240 x 240, halved, at
    // least 68 x 58.
    static QSizeF thumbSizeForPicture(const QSizeF& original);

    // --- Own sends -----------------------------------------------------------------------------------
    // A typed text (network form): its row now, sending; the text goes out kTextSendDelayMs later,
    // even when this object has gone meanwhile, and is watched by the send monitor while the
    // rows live.
    std::shared_ptr<JyMyTextRecord> sendText(const QString& network);
    // A failed text again, at once, in its old row's place in time.
    std::shared_ptr<JyMyTextRecord> resendText(const std::shared_ptr<JyTextRecord>& old);

    // --- What the screen hears, each only about this group ----------------------------------------
    // A page was added to the rows (`count` messages; `first`: the newest page, the screen's first).
    std::function<void(int count, bool first)> onPage;
    // No page within kPageTimeoutSeconds.
    std::function<void(bool first)> onPageTimeout;
    // The store holds a gap before a live message: the history is to be read again.
    std::function<void()> onGap;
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
    std::shared_ptr<JyChatRows> rows_ = std::make_shared<JyChatRows>();
    std::unique_ptr<ScheduledTimer> pageTimeout_;
    int pagesLoaded_ = 0;
};
