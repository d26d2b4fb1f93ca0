// One post with everything around it: the post played in place (row 0), its top rewarders
// (row 1), the comment count (row 2) and the comments, ten at a time; a compose bar for comments
// and replies (to the author either way); the bar's menu deletes the own post (asking first) or
// reports someone else's. Opened with focus the field takes the keyboard once the post and its
// first comments are in. After a comment it posts kUserNewsUpdatedNotification, after a delete
// kUserNewsDeletedNotification and closes; every update notice reloads the post and comments.
//
//   push(new LuvoNewsDetailViewController(newsId, /*focus*/ true));
//
// Main thread only.
#pragma once

#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/News/LuvoNewsDetailDataSource.h"
#include "Luvo/News/NewsDetailCell0.h"

#include "Luvo/News/NewsDetailCells.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

class Button;
class RichTextLabel;
class View;

class LuvoNewsDetailViewController : public LuvoBaseViewController,
                                     public TableViewDataSource,
                                     public TableViewDelegate,
                                     public ActionSheetDelegate,
                                     public TextFieldDelegate,
                                     public PhotoBrowserDelegate,
                                     public LXActivityDelegate,
                                     public OtherPlatformBindingDelegate,
                                     public NewsDetailCell0Target {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("NewsDetail");
    static constexpr int kActionSheetTag = 4647891;
    static constexpr int kDeleteAlertTag = 56489;
    static constexpr qreal kOriginUnknown = -10000;
    static constexpr qreal kOriginFocus = -20000;
    // When the field takes the keyboard after the post (no comments) or the first comments.
    static constexpr qint64 kFocusAfterPostMs = 800;
    static constexpr qint64 kFocusAfterCommentsMs = 500;
    static constexpr qreal kComposeHeight = 44;

    LuvoNewsDetailViewController(int newsId, bool focus, QObject* parent = nullptr);
    ~LuvoNewsDetailViewController() override;

    void requestNewsInfo(bool refresh, bool focus);
    void requestComments(bool refresh, bool focus);
    void requestAddComment();
    void requestDeleteNews();
    void onNewsUpdate();
    qreal estimateCellHeight(const QString& text);

    void onRightBarButton();
    void onBtnPublish();
    void onTextEditChanged();
    void onBtnReply(int index);

    // NewsDetailCell0Target
    void onBtnReward() override;
    void onBtnImage() override;
    void onBtnMaskNameCard(int userId) override;
    void onBtnMoreReward();

    LuvoNewsDetailDataSource* dataSource() const { return detail_; }
    TableView* tableView() const { return tabView_; }
    NewsDetailCell0* cell0() const { return cell0_; }
    NewsDetailCell1* cell1() const { return cell1_; }
    NewsDetailCell2* cell2() const { return cell2_; }
    TextField* textEdit() const { return textEdit_; }
    Button* btnPublish() const { return btnPublish_; }
    View* composeArea() const { return composeArea_; }
    int userIdBelong() const { return detail_->userIdBelong(); }

    // Table
    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell* cell,
                                                   const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    // AlertViewDelegate (the base's first)
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;
    // TextFieldDelegate
    bool textFieldShouldReturn(TextField* textField) override;
    // PhotoBrowserDelegate
    int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) override;
    QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) override;

    // --- Sharing (LuvoNewsDetailViewControllerShare.cpp) ---
    // The share sheet, once the post's picture (if any) is in.
    void openShareSheet();
    QString getShareText() const;
    // /extra/share_state?newsId=<id> on the share host (the "share_url" setting): https, except
    // on a loopback host, which keeps the setting's http.
    QString getShareUrl() const;
    QString getShareTitle() const;
    // "我的动态" on the user's own post, "好友动态" otherwise.
    QString getShareMsgTitle() const;
    QString formatPublishText() const;
    void showShareViewController();
    ImagePtr screenShotImage() const { return screenShotImage_; }
    // LXActivityDelegate
    void didClickOnImageIndex(int imageIndex) override;
    // OtherPlatformBindingDelegate
    void otherPlatformDidAutherized(OtherPlatformAuth* auth) override;
    void otherPlatformDidAuthCancelled(OtherPlatformAuth* auth) override;
    void otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& error) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void buildTable();
    void buildComposeBar();
    void listenToDetail();
    void onKeyboardWillShow(const QVariantMap& userInfo);
    void onKeyboardWillHide(const QVariantMap& userInfo);
    // The compose bar `height` above the view's bottom (the keyboard's height, or 0).
    void raiseComposeBar(qreal height, qint64 ms);
    void endEditing();
    void focusLater(qint64 ms);
    bool showsComments() const;

    LuvoNewsDetailDataSource* detail_;
    TableView* tabView_ = nullptr;
    // The table owns its cells and may let them go before the screen.
    QPointer<NewsDetailCell0> cell0_;
    QPointer<NewsDetailCell1> cell1_;
    QPointer<NewsDetailCell2> cell2_;
    View* composeArea_ = nullptr;
    TextField* textEdit_ = nullptr;
    Button* btnEmoticon_ = nullptr;
    Button* btnPublish_ = nullptr;
    int myUserId_ = 0;
    QString strBackUpComment_;
    // Opened with focus: kOriginFocus until the view loads; then the compose bar's resting y, known
    // once the keyboard has first shown (kOriginUnknown until then).
    qreal originY_;
    qreal keyboardHeight_ = 0;
    bool refreshing_ = false;   // the post is loaded again after a change
    bool focusing_ = false;     // the field takes the keyboard once the post is in
    bool commentFocus_ = false; // ... or once the first comments are in
    std::unique_ptr<RichTextLabel> richContentLabel_;
    ImagePtr screenShotImage_; // held from the sheet's opening to the end of one share
};
