// The room's effects for this phone: two switches, gift animations and fly-screen animations. A
// switch that is on shows the animation; its inverse is stored at once in the user defaults the
// room reads (giftAnimationDisabled, flyAnimationDisabled). The switches open showing what is
// stored. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "platform/uikit/label.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoAnimSettingViewController : public LuvoBaseViewController,
                                      public TableViewDataSource,
                                      public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kGiftAnimationDisabled[] = "giftAnimationDisabled";
    static constexpr char kFlyAnimationDisabled[] = "flyAnimationDisabled";

    explicit LuvoAnimSettingViewController(QObject* parent = nullptr);

    TableView* tableView() const { return tableView_; }
    Switch* toggle0() const { return toggle0_; }
    Switch* toggle1() const { return toggle1_; }

    void onToggle(Switch* sender);

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    TableViewCell* makeCell(const QString& key, const char* defaultKey, QPointer<Switch>* toggle);

    QPointer<TableView> tableView_;
    Retained<TableViewCell> cell0_;
    Retained<TableViewCell> cell1_;
    QPointer<Switch> toggle0_;
    QPointer<Switch> toggle1_;
};
