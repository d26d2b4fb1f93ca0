// Pages back through a room's public or private chat: asks the room for pages of 30 lines older than
// the oldest one shown and renders them at the top of a chat page, with a date heading above each
// day's lines; a pull at the page's top asks for the next older page, one request a page while its
// answer may come (a reconnected room socket or the time-out says it will not). A tap on a name opens the
// user menu (name card, gift, private chat; an HD room's history opens the name card at once). The
// private history can be cleared on the server. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomChat/ChatHistoryWebView.h"
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h" // the dialog's inline accessors need it whole

#include "platform/clock.h"

#include <QPointer>

#include <functional>
#include <optional>

class LuvoChatHistoryViewController : public LuvoBaseViewController,
                                      public ChildViewControllerDelegate,
                                      public RoomChatPageDelegate,
                                      public ChatHistoryWebViewDelegate,
                                      public JyRoomMenuTarget,
                                      public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    // A page not answered in this time will not be: a pull asks for it again.
    static constexpr qint64 kPageTimeOutMs = 30'000;

    using LuvoBaseViewController::LuvoBaseViewController;
    ~LuvoChatHistoryViewController() override;

    bool bPrivate() const { return bPrivate_; }
    void setBPrivate(bool isPrivate) { bPrivate_ = isPrivate; }
    bool bHDMode() const { return bHDMode_; }
    void setBHDMode(bool hd) { bHDMode_ = hd; }
    // The room whose socket carries the requests (not owned).
    void setParentRoom(ChatHistoryRoom* room) { parent_ = room; }

    ChatHistoryWebView* webView() const { return webView_; }
    ChatWebViewManager* webViewMgr() const { return webViewMgr_; }
    QWidget* noRecordView() const { return noRecordView_; }
    bool loadingMore() const { return webView_ && webView_->loadingMore(); }
    // The user menu of the name tapped last while it shows, else nullptr.
    JyRoomMenu* popupMenu() const { return popupMenu_; }
    double firstMsgTimeInterval() const { return firstMsgTimeInterval_; }

    // ChildViewControllerDelegate
    ChildScreenKind childScreenKind() const override
    {
        return bPrivate_ ? ChildScreenKind::PrivateChatHistory : ChildScreenKind::PublicChatHistory;
    }
    void refreshWithNewArray(const QVariantList& list) override;
    // The room's socket went down for a new one: the page asked on it will not come.
    void answersLost() override;

    // ChatHistoryWebViewDelegate: the user pulled the page past its top and let go: the next older
    // page.
    void didTriggerLoadingMore() override;
    void onClearBtnClicked();

    // RoomChatPageDelegate
    void onPageLoaded() override;
    void onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys) override;

    // JyRoomMenuTarget: the choices on the name the menu's tag holds. A gift or a chat leaves the
    // history for the room first.
    void onMenuNameCard(JyRoomMenu* menu) override;
    void onMenuSendGift(JyRoomMenu* menu) override;
    void onMenuChatWith(JyRoomMenu* menu) override;

    // LuvoNoticeViewDelegate
    void clickedConfirmButton() override;
    void clickedCancelButton() override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void requestPage(double before);
    // The page asked is not coming: its strip goes and a pull asks for it again.
    void pageLost();
    // Back to the room, which then acts on `userId` with `act`.
    void leaveForRoom(JyRoomMenu* menu, const std::function<void(ChatHistoryRoom&, int, const QString&)>& act);

    bool bPrivate_ = false;
    bool bHDMode_ = false;
    WeakDelegate<ChatHistoryRoom> parent_;
    QPointer<ChatHistoryWebView> webView_;
    QPointer<QWidget> noRecordView_;
    ChatWebViewManager* webViewMgr_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
    QPointer<JyRoomMenu> popupMenu_;
    double firstMsgTimeInterval_ = 0;
    // The time before which a page was asked (0: the newest) while its answer may still come.
    std::optional<double> pageAsked_;
    TaskHandle pageTimeOut_;
    QString firstMsgDate_;
    bool showingLines_ = false;
};
