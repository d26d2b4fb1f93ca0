// One room-list screen for three lists, chosen by typeId before it shows: 1 the rooms viewed on
// this device (sent by id to the server for their current details; clearable), 2 the hot hosts,
// 3 the rooms of one province. Rooms in rows of two tiles; a tile enters its room. Types 2 and 3
// are paged and pull to refresh. The opener sets the title.
//
//   auto* history = new LuvoLookedHistoryViewController;
//   history->setTypeId(3);
//   history->setAreaId(area.areaId);
//   history->setTitle(area.area);
//   showViewControllerAnimated(history, true);
#pragma once

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/NewMain/home/CustomTableView.h"
#include "platform/uikit/label.h"

#include <QPointer>

class LuvoLookedHistoryViewController : public LuvoBaseViewController,
                                        private LuvoActionSheetDelegate,
                                        private LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kTypeViewed = 1;
    static constexpr int kTypeHotAnchor = 2;
    static constexpr int kTypeProvince = 3;
    static constexpr int kHotAnchorCatalogue = 17;

    explicit LuvoLookedHistoryViewController(QObject* parent = nullptr);

    int typeId() const { return typeId_; }
    void setTypeId(int typeId) { typeId_ = typeId; }
    int areaId() const { return areaId_; }
    void setAreaId(int areaId) { areaId_ = areaId; }

    CustomTableView* tableView() const { return tableView_; }
    LuvoRoomPagesDataSource* rooms() const { return rooms_; }
    QWidget* noMessageView() const { return noMessageView_; }
    Button* clearLogButton() const { return clearLogButton_; }

    void requestLookedHistory();
    void requestNewPerson();
    // The no-history view shows exactly when the list is empty, the clear button when it is not.
    void showNoMessageImageView();
    void onRetryButtonTaped(QObject* sender) override;
    void onBackButtonTaped(QObject* sender) override;
    void onClearLogButtonClicked();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void actionSheetClickedButtonAtIndex(LuvoActionSheet* actionSheet, int buttonIndex) override;
    void clickedCancelButton() override;
    void clickedConfirmButton() override;
    void hideNoticeView();
    void layoutViews();
    void pageReplied(LuvoRequest::Ending ended);

    int typeId_ = 0;
    int areaId_ = 0;
    QPointer<CustomTableView> tableView_;
    QPointer<LuvoRoomPagesDataSource> rooms_;
    QPointer<QWidget> noMessageView_;
    QPointer<Label> noMessageLabel_;
    QPointer<Button> clearLogButton_;
    QPointer<LuvoNoticeView> noticeView_;
};
