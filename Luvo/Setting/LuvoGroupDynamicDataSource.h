// The applications to the user's own groups, without widgets: pages of 20 from the group chat
// service's store, newest first, each with its applicant's picture and gender once known, and the
// owner's answers. Every answer of the service names its group and applicant, so it marks the row
// it belongs to, however many are waiting and in whatever order they come back; a request the
// service never hears back about ends with its 504 after its 30 s time-out.
//
//   source_ = new LuvoGroupDynamicDataSource(this);
//   source_->onRowsChanged = [this] { tableView_->reloadData(); };
//   source_->fetchPage(true);
//   source_->approve(row);   // onAnswered(row, true, 0) or (row, true, -8) ...
//
// One page is asked at a time. Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>

#include <functional>
#include <memory>

class LuvoXMPPManager;

// One application row: the stored application, the applicant's picture address (empty until
// known) and gender ("-1" until known).
struct LuvoApplicationRow {
    LuvoXMPPApplyMessageObjectPtr obj;
    QString pp_128;
    QString gender = QStringLiteral("-1");
    int userId = 0;
};

class LuvoGroupDynamicDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kStateAgreed = 1;
    static constexpr int kStateIgnored = 2;

    explicit LuvoGroupDynamicDataSource(QObject* parent = nullptr);
    ~LuvoGroupDynamicDataSource() override;

    const QList<LuvoApplicationRow>& messageListArray() const { return messageListArray_; }
    int curPage() const { return curPage_; }
    bool bHasMore() const { return bHasMore_; }
    // Whether the answer about the row is awaited.
    bool isWaiting(int row) const;

    // Page 1 again (`fromStart`) or the next; false while a page is asked or none is left.
    bool fetchPage(bool fromStart);
    // Agree to or ignore the application of row `row`; false when it is already answered or
    // awaited.
    bool approve(int row);
    bool deny(int row);
    void deleteApplication(int row);
    void deleteAllApplications();
    // The row of the application of `applicant` to `groupId`; -1 when it is not listed.
    int rowOf(int groupId, int applicant) const;

    // --- What the screen hears -----------------------------------------------------------------
    std::function<void()> onRowsChanged;
    // A page came (or the store failed: the list as it was).
    std::function<void()> onPageReply;
    // The answer about row `row`: `approve` tells which request; code 0 means done, else the
    // service's code (-7 already a member, -8 too many groups, -9 group full, 504 no answer).
    std::function<void(int row, bool approve, int code)> onAnswered;

private:
    void xmppManagerDidFetchApplyMsg(const std::optional<QList<LuvoXMPPApplyMessageObjectPtr>>& rows);
    void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg);
    void xmppManagerDidReceiveApplyJoinGroupMsg(const LuvoXMPPApplyJoinGroupMsgPtr&);
    void xmppManagerDidApproveJoinGroupMsg(const std::shared_ptr<LuvoXMPPApprovedJoinGroupMsg>& msg);
    void xmppManagerDidNotApproveJoinGroupMsg(const LuvoXMPPErrorMsgPtr& error);
    void xmppManagerDidDenyJoinGroupMsg(const std::shared_ptr<LuvoXMPPDeniedJoinGroupMsg>& msg);
    void xmppManagerDidNotDenyJoinGroupMsg(const LuvoXMPPErrorMsgPtr& error);

    bool ask(int row, bool approve);
    void answered(int groupId, int applicant, bool approve, int code);

    QList<LuvoApplicationRow> messageListArray_;
    int curPage_ = 0;
    int askedPage_ = 0; // the page asked and not yet delivered; 0 when none
    bool bHasMore_ = true;
    // (group, applicant) -> approve (true) or deny
    QHash<QPair<int, int>, bool> waiting_;
};
