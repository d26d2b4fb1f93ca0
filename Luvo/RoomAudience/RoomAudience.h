// The room's audience as one room feature: the audience tab's table of members (pages asked for at
// the last row, the guests' row last), live arrivals and departures, the count in the tab's title,
// the user's own anonymous entry, a family medal's page, the open row's actions (profile card, gift,
// private chat, kicks, silence, report) and the user menu of a tap on a name. Its frames: the
// audience pages and the enter, leave and change frames. The enter line, the anonymous name for the
// chat field, the choices on a member and the way back to the public chat go out as the context's
// events; the kick's question is the context's alert, whose answer the room hands back
// (kickConfirmed). Main thread only.
#pragma once

#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class AudienceInfo;
class Button;

class RoomAudience : public RoomFeature, public TableViewDataSource, public TableViewDelegate, public JyRoomMenuTarget {
    Q_OBJECT
public:
    // In rooms this full, plain viewers enter without a chat line.
    static constexpr int kQuietEnterUserCount = 5000;

    explicit RoomAudience(QObject* parent = nullptr);
    ~RoomAudience() override;

    // Given before attach: the room's host interface, the tab that carries the count (selected
    // while the list shows) and the view the table fills.
    void setViews(Button* tab, QWidget* listView);

    bool isAudienceListShowing() const;
    // The tab was chosen: the first page, under the loading view.
    void open();
    // The tab was left: the list, its open row and its paging start over.
    void clearAudienceTableView();
    // A page that was loading will not come (the connection goes): its footer goes.
    void stopLoadingMore();
    void reset() override { stopLoadingMore(); }

    TableView* audienceTableView() const { return tableView_; }
    int audienceExpandId() const { return audienceExpandId_; }

    // Kicks: asks the room's question before a kick of `userId` for `minutes`; the alert carries
    // the user in its data (a user id may equal a fixed alert tag of the room's). The answer: true
    // when `alert` was a kick's (then handled: on OK the frame goes out, the public chat shows).
    void confirmKick(int userId, const QString& nickname, int minutes);
    bool kickConfirmed(AlertView* alert, int buttonIndex);
    // The minutes of the last kick asked for.
    int kickTime() const { return kickTime_; }

    // The frames.
    void onReceiveAudienceListMsg(const QVariantMap& frame);
    void onReceiveAudienceMsg(const QVariantMap& frame);

    // The rows' buttons.
    void onMedalBtnClicked(Button* sender);
    void onAudienceExpandBtnClicked(Button* sender);
    void onAudienceInfoBtnClicked();
    void onAudienceGiftBtnClicked();
    void onAudienceChatBtnClicked();
    void onAudienceKickBtnClicked(Button* sender);
    void onAudienceSilenceBtnClicked();
    void onAudienceReportBtnClicked();

    // The user menu of a tap on a user's name, centred over the room; none for the user's own ids
    // (the account's and the anonymous one).
    void showMenu(int userId, const QString& nickname, bool isMys);
    JyRoomMenu* menu() const { return menu_; }

    // JyRoomMenuTarget: the menu's rows, for the user the menu's tag names.
    void onMenuNameCard(JyRoomMenu* menu) override;
    void onMenuSendGift(JyRoomMenu* menu) override;
    void onMenuChatWith(JyRoomMenu* menu) override;
    void onMenuKickOneMinOut(JyRoomMenu* menu) override { confirmKick(menu, 1); }
    void onMenuKickOut(JyRoomMenu* menu) override { confirmKick(menu, 60); }
    void onMenuShutUp(JyRoomMenu* menu) override;

    // TableViewDataSource, TableViewDelegate
    int tableViewNumberOfRowsInSection(TableView* table, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* table, TableViewCell* cell,
                                                   const IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

protected:
    void didAttach() override;

private:
    void setAudienceTitle(int userCount);
    void reloadAudienceTable();
    std::shared_ptr<AudienceInfo> expandedMember() const;
    int myUserId() const;
    bool requireLogin();
    // Asks the room to confirm the kick; a guest gets the login screen instead.
    void confirmKick(JyRoomMenu* menu, int minutes);

    QPointer<Button> tab_;
    QPointer<QWidget> listView_;
    QPointer<TableView> tableView_;
    QPointer<JyRoomMenu> menu_;
    int audienceExpandId_ = 0;
    QString selUserName_;
    int kickTime_ = 1;
};
