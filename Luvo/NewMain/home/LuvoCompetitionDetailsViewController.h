// One contest: title, banner and description (folded to a fixed height, unfolded on demand), its
// periods with their states, the first ten places of the first period's ranking with the advancing
// places highlighted, a button to that period's full ranking when more are ranked, one button per
// further period, and, while sign-up is open, the sign-up button in the bar. A ranked contestant's
// row enters the contestant's room; its detail button opens the score pop-up.
//
// The contest list opens it with the whole record; links, the forecast, the hall's banners and the
// room's vote panel with a record that holds only matchId. The description is the server's HTML:
// it is shown with scripts off, and a link in it opens a room, a contest or an in-app web page,
// never a page inside the description's box. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"
#include "Luvo/NewMain/home/CompetitionDetailCell.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"
#include "platform/webview/web_view.h"

#include <memory>

class LuvoCompetitionDetailsViewController : public LuvoBaseViewController,
                                             public TableViewDataSource,
                                             public TableViewDelegate,
                                             public CompetitionDetailCellDelegate,
                                             public WebViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFirstPlayButtonTag = 500000;
    static constexpr int kMaxShownRanks = 10;

    explicit LuvoCompetitionDetailsViewController(std::shared_ptr<CompetitionInfo> info, QObject* parent = nullptr);

    const std::shared_ptr<CompetitionInfo>& competitionInfo() const { return m_CompetitionInfo_; }

    // The period's update-and-deadline line ("排名每5分钟更新一次，12月20日20:00截止").
    static QString formatSubTitle(const PlayInfo& play);
    // "%d%@" of the interval in seconds up to 60, else in whole minutes.
    static QString gettingInterval(int seconds);

    void onBtnDetailCell(int tag, CompetitionDetailCell* cell) override;
    void onBtnViewMore();
    void onBtnViewRanking();
    void onBtnRefreshRanking();
    void onBtnSignup();
    void onDynamicButtons(Button* sender);

    // --- State the tests read -------------------------------------------------------------------
    const QList<std::shared_ptr<PlayInfo>>& playList() const { return m_PlayList_; }
    const QList<std::shared_ptr<RankInfo>>& rankList() const { return m_RankList_; }
    qreal rankAreaHeight() const { return m_nRankAreaHeight_; }
    ScrollView* scrollView() const { return scrollView_; }
    View* tabContainer() const { return tabContainer_; }
    View* webContainer() const { return webContainer_; }
    TableView* tabView() const { return tabView_; }
    Button* btnViewRanking() const { return btnViewRanking_; }
    Button* btnViewMore() const { return btnViewMore_; }
    ImageView* imgNoPerson() const { return imgNoPerson_; }
    ImageView* imgMatchBanner() const { return imgMatchBanner_; }
    Label* lblRecentPlaySubtitle() const { return lblRecentPlaySubtitle_; }
    WebView* webMatchDetail() const { return webMatchDetail_; }
    // The description box's folded height, once remembered (shared by every details screen).
    static std::optional<qreal> rememberedDetailHeight();

    // --- Tables and the description ------------------------------------------------------------
    int numberOfSectionsInTableView(TableView* tableView) override;
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForFooterInSection(TableView* tableView, int section) override;
    QWidget* tableViewViewForFooterInSection(TableView* tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    void buildViews();
    void buildDescription();
    void buildRanking();
    void requestPlayList();
    void requestRankingList();
    void reqestWhetherEntered();
    void createRightBarButton(bool signedUp);
    void buildUIStep1(const QString& title, const QString& banner, const QString& details);
    void buildUIStep2(int rankTotal);
    void resetRankArea();
    void moveTaggedViews(qreal dy);
    Label* gettingPlayStatLabel(int stat, const QString& title, qreal inset);
    void showScorePopup(int index, CompetitionDetailCell* cell);
    int riseCount() const;

    std::shared_ptr<CompetitionInfo> m_CompetitionInfo_;
    QList<std::shared_ptr<PlayInfo>> m_PlayList_;
    std::shared_ptr<PlayInfo> m_FirstPlayInfo_;
    QList<std::shared_ptr<RankInfo>> m_RankList_;
    bool m_bGotoEnrollUI_ = false;
    qreal m_nRankAreaHeight_ = 0;
    double m_StartTime_ = 0;
    double m_DeadTime_ = 0;
    int myUserId_ = 0;
    bool unfolding_ = false;

    ScrollView* scrollView_ = nullptr;
    Label* lblMatchTitle_ = nullptr;
    ImageView* imgMatchBanner_ = nullptr;
    View* webContainer_ = nullptr;
    WebView* webMatchDetail_ = nullptr;
    Button* btnViewMore_ = nullptr;
    ImageView* imgDetailArrow_ = nullptr;
    View* tabContainer_ = nullptr;
    Label* lblRecentPlayTitle_ = nullptr;
    Label* lblRecentPlaySubtitle_ = nullptr;
    TableView* tabView_ = nullptr;
    ImageView* imgNoPerson_ = nullptr;
    Button* btnViewRanking_ = nullptr;
    Button* btnRefreshRanking_ = nullptr;
};
