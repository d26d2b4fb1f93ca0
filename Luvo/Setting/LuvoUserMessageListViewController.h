// The messages tab: one list, newest first, of the summary rows (a room's stage messages, the five
// typed server lists) and the group chat service's rows (the applications to the user's groups, a
// group's newest message). A tap opens the room, the typed list, the applications or the group's
// chat; a long press on a stage, application or group row offers to mark it read or remove it.
// The data live in LuvoUserMessageListDataSource; the root's polling skips this tab, so the screen
// asks both sources each time it appears. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/Setting/LuvoUserMessageListDataSource.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

class UserMessageListCell;

class LuvoUserMessageListViewController : public LuvoBaseViewController,
                                          public TableViewDataSource,
                                          public TableViewDelegate,
                                          public ActionSheetDelegate,
                                          public LuvoNoticeViewDelegate,
                                          public PullRefreshTableHeaderDelegate {
    Q_OBJECT
public:
    explicit LuvoUserMessageListViewController(QObject* parent = nullptr);
    ~LuvoUserMessageListViewController() override;

    LuvoUserMessageListDataSource* dataSource() const { return source_; }
    TableView* tableView() const { return tableView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }
    int deleteType() const { return deleteType_; }

    void requestMessageListArray();
    // The long press on combined-list row `row`: the sheet of that row's kind (none for the typed
    // lists).
    void showLongActionSheet(int row);
    // The title of a typed list (2 to 7) and the text of an empty one (2 to 6).
    static QString getMessageTitleString(int type);
    static QString getNOMessageContentString(int type);

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    void clickedConfirmButton() override;
    void clickedCancelButton() override;
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;

    void xmppManagerDidFetchMostRecentMsg(const QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>>&);
    void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>& msg);
    void xmppManagerDidReceiveIncomingChatMsg(const std::shared_ptr<LuvoXMPPMessageObject>&);
    void xmppManagerDidReceiveApplyJoinGroupMsg(const LuvoXMPPApplyJoinGroupMsgPtr&);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void fillCell(UserMessageListCell* cell, const LuvoMessageEntry& entry, int row);
    void showNoticeViewWithConfirmTitle(const QString& message, const QString& confirmTitle);
    void hideNoticeView();
    void endRefreshing();
    void changePlistMessageCount(const QVariantMap& userInfo);
    void reloadTable();
    // The entry acted on, found again by its kind and room or group: nullptr when it is gone.
    const LuvoMessageEntry* actedEntry() const;

    LuvoUserMessageListDataSource* source_ = nullptr;
    QPointer<TableView> tableView_;
    QPointer<PullRefreshTableHeaderView> headerView_;
    Retained<LuvoNoticeView> noticeView_;
    bool reloading_ = false;
    int deleteType_ = 0;
    // The row last tapped or long-pressed, by kind and room or group (type 0: none).
    int actedType_ = 0;
    int actedKey_ = 0;
};
