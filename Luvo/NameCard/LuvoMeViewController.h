// The Me tab: a header with the user's head picture, nickname (or the log-in button), the
// invisible-mode switch and badge, the task panel with its hopping icon and the recharge panel with
// the balance; under it one list of rows to the own room, viewing history, groups, follows,
// settings, help and the app recommendation page. The screen keeps no user data: every refresh
// reads the current user afresh. The shell calls updateUserView() after every login, logout and
// deposit.
//
// Pulling the list down stretches the header's background and grows the head picture.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/NameCard/LuvoMeDataSource.h"
#include "Luvo/NameCard/LuvoMePanels.h"

#include "platform/uikit/table_view.h"

#include <QPointer>

#include <array>

class Button;
class ImageView;
class JyTaskIcon;
class Label;
class MeInfo;
class View;

class LuvoMeViewController : public LuvoBaseViewController,
                             public TableViewDataSource,
                             public TableViewDelegate,
                             public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowCount = 10;
    static inline const QString kYinshenPromptShowedKey = QStringLiteral("kYinshenPromptShowed");
    static constexpr int kMysNone = 0;
    static constexpr int kMysVisible = LuvoMeDataSource::kMysVisible;
    static constexpr int kMysInvisible = LuvoMeDataSource::kMysInvisible;

    explicit LuvoMeViewController(QObject* parent = nullptr);

    // Shows the current user in the header (nothing before the view has loaded).
    void updateUserView();

    // --- Views (tests look at them) --------------------------------------------------------------
    TableView* tabViewBtns() const { return tabViewBtns_; }
    View* topPannel() const { return topPannel_; }
    ImageView* imgBG() const { return imgBG_; }
    Button* btnHeadIcon() const { return btnHeadIcon_; }
    Button* btnLoginAndReg() const { return btnLoginAndReg_; }
    Button* btnYinshen() const { return btnYinshen_; }
    ImageView* imgYinshenIcon() const { return imgYinshenIcon_; }
    View* taskPannel() const { return panels_ ? panels_->taskPannel() : nullptr; }
    Label* taskContent() const { return panels_ ? panels_->taskContent() : nullptr; }
    JyTaskIcon* taskIcon() const { return panels_ ? panels_->taskIcon() : nullptr; }
    View* imgDashLine() const { return panels_ ? panels_->imgDashLine() : nullptr; }
    View* rechargePannel() const { return panels_ ? panels_->rechargePannel() : nullptr; }
    Label* rechargeContent() const { return panels_ ? panels_->rechargeContent() : nullptr; }
    Label* lblAmount() const { return panels_ ? panels_->lblAmount() : nullptr; }
    // The placeholder the head picture was last given while its own loads.
    QString headPlaceholder() const { return headPlaceholder_; }
    // The address the head picture was last asked from (empty: none).
    QString headPictureUrl() const { return headPictureUrl_; }
    bool needShowNavBarWhenDisappear() const { return needShowNavBarWhenDisappear_; }
    float originalBGHeight() const { return originalBGHeight_; }
    float originalHeadIconSize() const { return originalHeadIconSize_; }
    // The row's text key (null for a separator).
    QString rowText(int row) const { return texts_[size_t(row)]; }

    // --- Actions ---------------------------------------------------------------------------------
    void onMyStage();
    void onMyHistory();
    void onMyGroups();
    void onMyFollows();
    void onSettings();
    void onHelp();
    void onApplications();
    void onHeadIcon();
    void onTaskBtnMask();
    void onRechargeBtnMask();
    void onYinshenBtnClicked();

    // --- Protocols -------------------------------------------------------------------------------
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void scrollViewDidScroll(ScrollView* scrollView) override;
    bool noticeViewClickedConfirmBtn(LuvoNoticeView* noticeView, Button* button) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    using Action = void (LuvoMeViewController::*)();

    void buildHeader();
    void buildRows();
    void setTabTitle(const QString& title);
    void pushScreen(ViewController* screen);
    std::shared_ptr<MeInfo> me() const;

    LuvoMeDataSource* source_ = nullptr; // the invisible switch
    std::array<QString, kRowCount> texts_;
    std::array<QString, kRowCount> icons_;
    std::array<Action, kRowCount + 1> actions_{};
    std::array<ImagePtr, kRowCount> newTags_;
    ImagePtr imgNewTag_;
    bool needShowNavBarWhenDisappear_ = false;
    float originalBGHeight_ = 0;
    QPointF originalHeadIconTopCenter_;
    float originalHeadIconSize_ = 0;
    float originalYinshenIconSize_ = 0;
    QString headPlaceholder_;
    QString headPictureUrl_;

    TableView* tabViewBtns_ = nullptr;
    View* topPannel_ = nullptr;
    ImageView* imgBG_ = nullptr;
    Button* btnHeadIcon_ = nullptr;
    Button* btnLoginAndReg_ = nullptr;
    Button* btnYinshen_ = nullptr;
    ImageView* imgYinshenIcon_ = nullptr;
    LuvoMePanels* panels_ = nullptr; // the task and recharge panels
};
