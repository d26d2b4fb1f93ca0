// Pages back through a room's public or private chat: asks the room for pages of 30 lines older than
// the oldest one shown and renders them at the top of a chat page, with a date heading above each
// day's lines. The private history can be cleared on the server. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h" // the dialog's inline accessors need it whole

#include <QPointer>

class LuvoChatHistoryViewController : public LuvoBaseViewController,
                                      public ChildViewControllerDelegate,
                                      public RoomChatPageDelegate,
                                      public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;

    using LuvoBaseViewController::LuvoBaseViewController;
    ~LuvoChatHistoryViewController() override;

    bool bPrivate() const { return bPrivate_; }
    void setBPrivate(bool isPrivate) { bPrivate_ = isPrivate; }
    bool bHDMode() const { return bHDMode_; }
    void setBHDMode(bool hd) { bHDMode_ = hd; }
    // The room whose socket carries the requests (not owned).
    void setParentRoom(ChatHistoryRoom* room) { parent_ = room; }

    WebView* webView() const { return webView_; }
    ChatWebViewManager* webViewMgr() const { return webViewMgr_; }
    QWidget* noRecordView() const { return noRecordView_; }
    bool loadingMore() const { return loadingMore_; }
    double firstMsgTimeInterval() const { return firstMsgTimeInterval_; }

    // ChildViewControllerDelegate
    ChildScreenKind childScreenKind() const override
    {
        return bPrivate_ ? ChildScreenKind::PrivateChatHistory : ChildScreenKind::PublicChatHistory;
    }
    void refreshWithNewArray(const QVariantList& list) override;

    // The user pulled the page past its top and let go: the next older page.
    void didTriggerLoadingMore();
    void onClearBtnClicked();

    // RoomChatPageDelegate
    void onPageLoaded() override;
    void onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys) override;

    // LuvoNoticeViewDelegate
    void clickedConfirmButton() override;
    void clickedCancelButton() override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void requestPage(double before);

    bool bPrivate_ = false;
    bool bHDMode_ = false;
    WeakDelegate<ChatHistoryRoom> parent_;
    QPointer<WebView> webView_;
    QPointer<QWidget> noRecordView_;
    ChatWebViewManager* webViewMgr_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
    double firstMsgTimeInterval_ = 0;
    QString firstMsgDate_;
    bool loadingMore_ = false;
    bool showingLines_ = false;
};
