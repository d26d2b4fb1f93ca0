// The people of one chat group in three sections: owner, administrators, members. A row opens the
// user's profile card. The owner and the administrators may switch into managing, where the rows
// they may remove offer removal: the owner any administrator or member, an administrator plain
// members only; never the owner's row or one's own. Main thread only.
#pragma once

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/GroupChat/LuvoMemberListCell.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/uikit/table_view.h"

#include <variant>

class LuvoGroupMemberViewController : public LuvoBaseViewController,
                                      public TableViewDataSource,
                                      public TableViewDelegate,
                                      public LuvoMemberListCellDelegate,
                                      public LuvoNoticeViewDelegate,
                                      public LuvoActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr int kNoticeRemove = 100;
    static constexpr int kNoticeRemoved = 101;
    // A member's number until its record arrives, then the record.
    using Entry = std::variant<int, LuvoXMPPMemberObjPtr>;

    explicit LuvoGroupMemberViewController(QObject* parent = nullptr);
    ~LuvoGroupMemberViewController() override;

    int groupID() const { return groupID_; }
    void setGroupID(int groupID) { groupID_ = groupID; }
    QString groupName() const { return groupName_; }
    void setGroupName(const QString& name) { groupName_ = name; }
    bool managing() const { return managing_; }
    TableView* tableView() const { return table_; }
    LuvoNoticeView* notice() const { return notice_; }
    // The removal a tap on a row's button would ask about (tests): whether this row offers it.
    bool offersRemoval(const IndexPath& path) const;

    int numberOfSectionsInTableView(TableView*) override;
    int tableViewNumberOfRowsInSection(TableView*, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override;
    qreal tableViewHeightForFooterInSection(TableView*, int section) override;
    QWidget* tableViewViewForFooterInSection(TableView*, int section) override;
    qreal tableViewHeightForHeaderInSection(TableView*, int) override { return 0; }
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) override;

    void cellManagerBtnClicked(LuvoMemberListCell* cell) override;
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button) override;
    bool noticeViewClickedCancelBtn(LuvoNoticeView* noticeView, Button* button) override;
    void actionSheetClickedButtonAtIndex(LuvoActionSheet* actionSheet, int buttonIndex) override;
    void autoLoginDidCompleted(bool succeeded) override;

    void xmppManagerDidReceiveFetchMemberListMsg(const std::shared_ptr<LuvoXMPPMemberListMsg>&);
    void xmppManagerDidFetchMemberDetailInfo(const std::shared_ptr<LuvoXMPPFetchMemberDetailInfoMsg>&);
    void xmppManagerDidReceiveKickGroupMsg(const std::shared_ptr<LuvoXMPPKickGroupMsg>&);
    void xmppManagerDidReceiveQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuitGroupMsg>&);
    void xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>&);

protected:
    void viewDidLoad() override;

private:
    enum class Kind { None, Owner, Admin, Member };
    Kind kindOfSection(int section) const;
    const Entry* entryAt(const IndexPath& path) const;
    LuvoXMPPMemberObjPtr recordAt(const IndexPath& path) const;
    void setupRightBarButton();
    int myUserId() const;
    bool amAdmin() const;
    void showNotice(int tag, const QString& text, const QString& cancel, const QString& confirm, bool warning);
    void closeNotice();

    int groupID_ = 0;
    QString groupName_;
    std::shared_ptr<LuvoXMPPMemberListMsg> list_;
    LuvoXMPPMemberObjPtr owner_;
    QList<Entry> admins_;
    QList<Entry> members_;
    bool managing_ = false;
    int chosenUser_ = 0;
    QString chosenName_;
    TableView* table_ = nullptr;
    Retained<LuvoNoticeView> notice_;
};
