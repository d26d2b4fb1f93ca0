// A family's home page: a header with the turning banner, the leader and deputies, the entries
// to the rankings and honours, the user's medal panel (members only) and the host heading; under
// it the family's hosts three to a row, twelve a page. The bar's right side and the medal panel
// follow the logged-in user's relation to the family: join, quit, or nothing; buying or renewing
// the family medal opens a period dialog and pays from the user's balance, which the server
// decides.
#pragma once

#include "Luvo/Common/LuvoActionSheet.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Family/FamilyTopInfoView.h"
#include "Luvo/Family/LuvoFamilyDataSource.h"
#include "Luvo/Family/LuvoFamilyMedalPanel.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <optional>

class LuvoFamilyDetailsViewController : public LuvoBaseViewController,
                                        public TableViewDataSource,
                                        public TableViewDelegate,
                                        public LuvoNoticeViewDelegate,
                                        public LuvoActionSheetDelegate {
    Q_OBJECT
public:
    enum class BarItem { None, Join, Quit };
    // The notices by what their confirm button does.
    enum NoticeTag { kJoinInsteadTag = 1000, kQuitTag = 1001, kRechargeTag = 1002, kBuyMedalTag = 1003 };
    static constexpr qreal kHeaderWidth = 320;
    static constexpr qreal kLeaderSize = 43;

    explicit LuvoFamilyDetailsViewController(QObject* parent = nullptr);
    ~LuvoFamilyDetailsViewController() override;

    int familyId() const { return familyId_; }
    void setFamilyId(int familyId);

    LuvoFamilyHomeDataSource* source() const { return source_; }
    TableView* tableView() const { return tableView_; }
    FamilyTopInfoView* topInfoView() const { return topInfoView_; }
    ScrollView* leaderScrollView() const { return leaderScrollView_; }
    QList<Button*> leaderButtons() const;
    BarItem barItem() const { return barItem_; }
    bool isBarItemEnabled() const;
    const std::shared_ptr<UserFamilyInfo>& myFamilyInfo() const { return myFamilyInfo_; }
    const QList<std::shared_ptr<MedalInfo>>& myMedalInfoArray() const { return myMedalInfoArray_; }
    View* myMedalView() const { return medalPanel_; }
    bool isMedalViewAdded() const { return isAddedMedalView_; }
    Label* medalTitleLable() const { return medalPanel_ ? medalPanel_->titleLabel() : nullptr; }
    Label* medalValidityLabel() const { return medalPanel_ ? medalPanel_->validityLabel() : nullptr; }
    Button* medalBuyBtn() const { return medalPanel_ ? medalPanel_->buyButton() : nullptr; }
    ImageView* emptyImageView() const { return emptyImageView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }
    QList<Button*> periodButtons() const { return periodButtons_; }
    Button* selPeriodBtn() const { return selPeriodBtn_; }
    Label* priceLabel() const { return priceLabel_; }
    // The header's height without the medal panel.
    qreal topViewBaseHeight() const { return topViewBaseHeight_; }
    // The user is a member of this family (memberState 3).
    bool isMember() const;

    void requestFamilyInfo();
    void requestFamilyActorsArray();
    void onLeadersBtnClicked();
    void onRankBtnClicked();
    void onHonorBtnClicked();
    void onActorBtnClicked(Button* sender);

    // Membership and medal.
    void requestMyFamilyInfo();
    void requestMyMedalInfo();
    void showMyMedalView();
    void onJoinFamilyBtnClicked();
    void requestJoinFamily();
    void onQuitFamilyBtnClicked();
    void requestQuitFamily();
    void onMedalBuyBtnClicked();
    void showBuyFamilyMedalView();
    void onPeriodBtnClicked(Button* sender);
    void requestBuyFamilyMedalWithPeriod(int period, int medalId);
    void showNoticeView(const QString& title, const QString& content, const QString& confirmTitle, int tag,
                        bool isWarning);
    void hideNoticeView();
    void clickedConfirmButton() override;
    void clickedCancelButton() override { hideNoticeView(); }
    void actionSheetClickedButtonAtIndex(LuvoActionSheet* actionSheet, int buttonIndex) override;

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void buildHeader();
    void settingBorder();
    void initTopInfoView();
    void initLeadersScrollView();
    void setBarItem(BarItem item);
    std::shared_ptr<MedalInfo> familyMedal() const;

    int familyId_ = 0;
    int myUserId_ = 0;
    qreal topViewBaseHeight_ = 0;
    bool familyLoaded_ = false;
    QPointer<LuvoFamilyHomeDataSource> source_;
    QPointer<TableView> tableView_;
    QPointer<View> topView_;
    QPointer<FamilyTopInfoView> topInfoView_;
    QPointer<ScrollView> leaderScrollView_;
    QPointer<Label> zuZhangLable_;
    QPointer<Label> zuZhang2Lable_;
    QPointer<View> rankView_;
    QPointer<View> rankLineView_;
    QPointer<LuvoFamilyMedalPanel> medalPanel_; // members only
    QPointer<View> actorView_;
    QPointer<View> actorLineView_;
    QPointer<ImageView> emptyImageView_;
    Retained<TableViewCell> headerCell_;

    BarItem barItem_ = BarItem::None;
    std::shared_ptr<UserFamilyInfo> myFamilyInfo_;
    QList<std::shared_ptr<MedalInfo>> myMedalInfoArray_;
    bool isAddedMedalView_ = false;
    QPointer<LuvoNoticeView> noticeView_;
    QList<Button*> periodButtons_;
    QPointer<Button> selPeriodBtn_;
    QPointer<Label> priceLabel_;
};
