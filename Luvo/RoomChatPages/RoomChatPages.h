// The room's chat: its two chat pages (public and private) and the switch between them, the unread
// private count, the chat and notice frames (chat lines, the private backlog, history pages, system
// lines and alerts, the login notice, the announcement, prompts, the HD viewers' comments), the
// lines the room's other frames write (the welcome, kicks and silences through the state's chat
// area; gifts, awards, lucky stars and arrivals from the features that have them), and the history
// screens it opens over the room.
//
// The room lays out the page views and the host's information view and hands them over with the
// makers of the pages (RoomChatPage, drawn in a browser that only the room links) and of the history
// screen; the feature has a page made as it opens it, writes its lines and answers its taps. It
// registers its frames with itself as owner, takes the lines other features post and posts
// what its pages ask (the user menu, the links, the history screens, choices on a name) as the
// context's events. Main thread only.
#pragma once

#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "Luvo/RoomFeature/RoomChatPage.h"
#include "Luvo/RoomFeature/RoomFeature.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class ViewController;

class RoomChatPages : public RoomFeature, public ChatHistoryRoom, public RoomChatPageDelegate {
    Q_OBJECT
public:
    // Makes the public or the private page (loading it); the feature owns what it is given.
    using PageMaker = std::function<std::unique_ptr<RoomChatPage>(bool isPrivate)>;
    // Makes the history screen over the room for `room`: the private chat's or the public one's
    // (`hdMode`: an HD room's).
    using HistoryMaker = std::function<ViewController*(ChatHistoryRoom& room, bool isPrivate, bool hdMode)>;

    RoomChatPages();
    ~RoomChatPages() override;

    // The page views (null: none to show or hide), the maker of the pages over them, and the view
    // the announcement goes into. The private page is made at once; with `holdPublic` (the first
    // visit's guide shows) the public one waits for openPublicPage().
    void setPages(QWidget* publicView, QWidget* privateView, PageMaker make, bool holdPublic);
    void setHistoryScreen(HistoryMaker make) { makeHistory_ = std::move(make); }
    void setInfoView(QWidget* info) { infoView_ = info; }
    void openPublicPage();

    RoomChatPage* publicPage() const { return publicPage_.get(); }
    RoomChatPage* privatePage() const { return privatePage_.get(); }
    QWidget* publicView() const { return publicView_; }
    QWidget* privateView() const { return privateView_; }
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
    void onReceiveSubtitle(const QVariantMap& frame);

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
    // Before any reconnection, the lines kept or not: a history page asked on the old socket will
    // not come, and the history screen is told so.
    void connectionReset();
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

    // RoomChatPageDelegate
    void onPageLoaded() override;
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
    QPointer<QWidget> publicView_;
    QPointer<QWidget> privateView_;
    PageMaker makePage_;
    HistoryMaker makeHistory_;
    std::unique_ptr<RoomChatPage> publicPage_;
    std::unique_ptr<RoomChatPage> privatePage_;
    QPointer<QWidget> infoView_;
    int chatPagesLoaded_ = 0;
    int newPrivateMsgCount_ = 0;
    // The welcome lines are on the public page (until the pages are cleared).
    bool welcomed_ = false;
    bool privateChatShowing_ = false;
};
