// The list behind a row of the messages tab: the secretary (2), dynamic messages (3), system
// notices (4), activities (5) and fresh notices (6) from the server, 20 a page, or the
// applications to the user's groups (7), which the owner agrees to or ignores. Taps open what an
// item points to: a profile card, a news post, a room, a contest, a web page or a picture.
// The data live in LuvoDynamicMessageDataSource (2 to 6) and LuvoGroupDynamicDataSource (7).
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PullRefreshTableHeaderView.h"
#include "Luvo/Setting/LuvoDynamicMessageDataSource.h"
#include "Luvo/Setting/LuvoGroupDynamicDataSource.h"
#include "Luvo/Setting/LuvoGroupDynamicView.h"
#include "Luvo/Setting/LuvoSystemNoticeView.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

// Acts as data source or delegate for each part it puts on screen, so the public overrides below
// are called by those parts. Only one of the two data sources exists in a given instance, and
// callers of the accessors must expect null from the other.
class LuvoDynamicMessageViewController : public LuvoBaseViewController,
                                         public TableViewDataSource,
                                         public TableViewDelegate,
                                         public ActionSheetDelegate,
                                         public LuvoNoticeViewDelegate,
                                         public PullRefreshTableHeaderDelegate,
                                         public LuvoSystemNoticeViewDelegate,
                                         public LuvoGroupDynamicViewDelegate,
                                         public PhotoBrowserDelegate {
    Q_OBJECT
public:
    // The one type that selects the application source; the constructor treats every other number
    // as a server message type.
    static constexpr int kApplicationType = 7;
    // Tags of the two delete questions. They must differ from each other and from 0, which marks a
    // notice that only informs.
    static constexpr int kDeleteOneTag = 1000;
    static constexpr int kDeleteAllTag = 1001;

    // The count goes to the message source; for applications it is not used.
    LuvoDynamicMessageViewController(int msgType, int msgCount, QObject* parent = nullptr);

    int msgType() const { return msgType_; }
    LuvoDynamicMessageDataSource* messageSource() const { return messages_; }
    LuvoGroupDynamicDataSource* applicationSource() const { return applications_; }
    // Null until viewDidLoad has run, like the picture below.
    TableView* tableView() const { return tableView_; }
    ImageView* noMessageImageView() const { return noMessageImageView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    // Page 1 when `fromStart`, else the next page. It has no effect for applications, which are
    // fetched from their own source.
    void requestFecthMessage(bool fromStart);
    void showNoMessageImageView();

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    void clickedConfirmButton() override;
    void clickedCancelButton() override;
    void refreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView* view) override;
    bool refreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView* view) override;
    void lookSystemNoticeImageView(int index) override;
    void agreeButtonClicked(LuvoGroupDynamicView* view) override;
    void ignoreButtonClicked(LuvoGroupDynamicView* view) override;
    void longPressGestureWithDeleteMessage(LuvoGroupDynamicView* view) override;
    int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) override;
    QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    int rowCount() const;
    // Common end of a page request for both sources.
    void onPageEnded(LuvoRequest::Ending ended);
    void openActivityLink(const QString& link);
    void showNoticeView(const QString& content, const QString& confirmTitle, const QString& cancelTitle, int tag,
                        bool isWarning);
    void hideNoticeView();
    // Code 0 means the service accepted the answer; `row` may be -1.
    void answered(int row, bool approve, int code);
    void endRefreshing();

    // Set once by the constructor; the row layout and the effect of a tap depend on it.
    int msgType_ = 0;
    LuvoDynamicMessageDataSource* messages_ = nullptr;
    LuvoGroupDynamicDataSource* applications_ = nullptr;
    // QPointer turns null when its widget is destroyed, so a late reply from a source can test for
    // that instead of touching a dead widget.
    QPointer<TableView> tableView_;
    QPointer<ImageView> noMessageImageView_;
    QPointer<PullRefreshTableHeaderView> headerView_;
    // Null when no notice is up. Both of the notice's buttons end in hideNoticeView, which clears
    // it.
    Retained<LuvoNoticeView> noticeView_;
    // True from a pull until endRefreshing; fetches started in other ways leave it false.
    bool reloading_ = false;
    // Row of the last long press. The starting value -1 is out of range, and deleteApplication
    // ignores it.
    int indexRow_ = -1;
    // Address of the picture opened last, the only one the browser is given.
    QString photoUrl_;
};
