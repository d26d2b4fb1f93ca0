// The settings list: password, bound accounts, room animations, the carrier's data plan (only on
// that carrier's network), the store review, feedback, the update check and about; under it the
// button that logs out (or in, for a guest). The layout is chosen once, when the view loads.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Setting/JySettingsCell.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <optional>

class LuvoSettingsViewController : public LuvoBaseViewController,
                                   public TableViewDataSource,
                                   public TableViewDelegate,
                                   public ActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr qreal kGapHeight = 12;
    static constexpr qreal kRowHeight = 45;
    static constexpr int kBindAccountRow = 2;
    static constexpr int kUnicomRow = 5;

    explicit LuvoSettingsViewController(QObject* parent = nullptr);

    TableView* tableView() const { return tableView_; }
    Button* btnLoging() const { return btnLoging_; }
    bool isUnicomLayout() const { return unicomCell_ != nullptr; }
    // Row texts (null for a gap) and top lines, as the layout fills them.
    const QStringList& texts() const { return texts_; }
    const QList<std::optional<int>>& topLineStatuses() const { return topLineStatuses_; }

    // --- Row operations ------------------------------------------------------------------------
    void changePassword();
    void bindAccount();
    void roomAnimation();
    void UnicomOrderState();
    void rateSoftware();
    void feedback();
    void checkUpdate();
    void aboutSoftware();
    void onBtnLogOut();
    void onActionSheetLogout();

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    using Action = void (LuvoSettingsViewController::*)();
    void chooseLayout();
    void leave();

    QPointer<TableView> tableView_;
    QPointer<Button> btnLoging_;
    QPointer<JyUnicomCell> unicomCell_;
    ImagePtr imgNewTag_;
    QStringList texts_;
    QList<std::optional<int>> topLineStatuses_;
    QList<Action> actions_;
    QList<ImagePtr> newTags_;
};
