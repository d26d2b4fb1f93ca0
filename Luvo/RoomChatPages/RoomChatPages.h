// The room's chat: its two chat pages (public and private) and the switch between them, the unread
// private count, the chat and notice frames (chat lines, the private backlog, history pages, system
// lines and alerts, the login notice, the announcement, prompts), the lines the room's other frames
// write (the welcome, kicks and silences through the state's chat area; gifts, awards, lucky stars
// and arrivals from the features that have them), and the history screens it opens over the room.
//
// The room lays out the page views and the host's information view and hands them over (a page
// without a view keeps its lines waiting); the feature makes the pages' renderers and answers their
// taps. It registers its frames with itself as owner, takes the lines other features post and posts
// what its pages ask (the user menu, the links, the history screens, choices on a name) as the
// context's events. Main thread only.
#pragma once

#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include <QPointer>
#include <QVariantMap>

class ChatWebView;

class RoomChatPages : public RoomFeature, public ChatHistoryRoom, public ChatWebViewManagerDelegate {
    Q_OBJECT
public:
    RoomChatPages();
    ~RoomChatPages() override;

    // The page views (null: a page without a view) and the view the announcement goes into. With
    // `holdPublic` (the first visit's guide shows) the public page waits for openPublicPage().
    void setPages(ChatWebView* publicPage, ChatWebView* privatePage, bool holdPublic);
    void setInfoView(QWidget* info) { infoView_ = info; }
    void openPublicPage();

    ChatWebViewManager* webViewMgr() const { return webViewMgr_; }
    ChatWebViewManager* privateWebViewMgr() const { return privateWebViewMgr_; }
    ChatWebView* chatWebView() const { return chatWebView_; }
    ChatWebView* privateChatWebView() const { return privateChatWebView_; }
    // Both chat pages have loaded.
    bool chatPagesReady() const { return chatPagesLoaded_ >= 2; }

    // The private page in place of the public one, or back.
    void setPrivateChatShowing(bool showing);
    bool isPrivateChatShowing() const { return privateChatShowing_; }
    // Unread private lines: 0 while the private page shows, else one more.
    void setNewPrivateMsgCount();
    int newPrivateMsgCount() const { return newPrivateMsgCount_; }

    // The history screens over the room.
    void onChatHistoryBtnClicked();
    void onPrivateChatHistoryBtnClicked();

    // Chat frame handlers.
    void onReceiveChatMsg(const QVariantMap& frame);
    void onReceivePrivateChatMsg(const QVariantMap& frame);
    void onReceiveChatHistoryMsg(const QVariantMap& frame);
    void onReceiveNewPrivateChatCountMsg(const QVariantMap& frame);
    void onReceiveSystemMsg(const QVariantMap& frame);
    void onReceiveSystemAlertMsg(const QVariantMap& frame);
    void onReceiveLoginNoticeMsg(const QVariantMap& frame);
    void onReceiveRoomNoticeMsg(const QVariantMap& frame);
    void onReceivePromptMsg(const QVariantMap& frame);

    // Lines of the room's other frames (the public page unless said otherwise). None reaches a public
    // page that the first visit's guide still holds back.
    void addSystemMessage(const QString& text, bool isPrivate);
    void addGiftMessage(const QVariantMap& frame, const QString& icon);
    void addAwardMessage(const QVariantMap& frame);
    void addUserInMessage(const QVariantMap& frame);
    void addLuckyStarMessage(const QVariantMap& frame, const QString& icon);
    void addKickMessage(const ChatPerson& kicked, const ChatPerson& by, int minutes);
    void addSilenceMessage(const ChatPerson& silenced, const ChatPerson& by);

    // Before a reconnection: both pages emptied, nothing unread.
    void reset() override;
    // As the room goes: the pages stop scrolling and reporting.
    void leave() override { unInit(); }
    void unInit();

    // ChatHistoryRoom: the history screen's requests, the one screen over the room (the context's).
    void setChildDelegate(ChildViewControllerDelegate* child) override;
    ChildViewControllerDelegate* childDelegate() const override;
    void sendGetPrivateChatMsgWithCount(double time, int count) override;
    void sendGetPublicChatMsgWithCount(double time, int count) override;
    void sendDelPrivateChatMsg() override;
    QString nickName() const override;
    void showNameCard(int userId) override;
    void sendGiftAndName(int userId, const QString& nickname) override;
    void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) override;

    // ChatWebViewManagerDelegate
    void onInitWebViewCompleted(WebView* webView) override;
    void onUserClickedAndNameIsMys(int userId, const QString& nickname, bool isMys) override;
    void onEventClicked(int event) override;

protected:
    void didAttach() override;

private:
    // The child screen of `kind` when it takes lists, else nullptr.
    ChildViewControllerDelegate* listChild(ChildScreenKind kind) const;
    // The news the room's frames left in the state's chat area.
    void onChatNote();
    void addWelcomeLines();
    void pushHistory(bool isPrivate);

    // The room's views, which live as long as the room.
    ChatWebView* chatWebView_ = nullptr;
    ChatWebView* privateChatWebView_ = nullptr;
    ChatWebViewManager* webViewMgr_ = nullptr;
    ChatWebViewManager* privateWebViewMgr_ = nullptr;
    QPointer<QWidget> infoView_;
    int chatPagesLoaded_ = 0;
    int newPrivateMsgCount_ = 0;
    // The welcome lines are on the public page (until the pages are cleared).
    bool welcomed_ = false;
    bool privateChatShowing_ = false;
};
