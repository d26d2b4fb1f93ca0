// What screens may ask of the application as a whole: the current user's state, the open room,
// the navigation stack of the screen shown last, the entry points that open a room, a group
// chat, the login, registration and recharge screens, and the doors to other folders' screens. The
// application delegate implements it and installs itself at launch; screens get it in the context
// they are handed (LuvoScreenContext.h) and never include the delegate, so this header stays low in
// the graph.
//
// Main thread only.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;
class LuvoXMPPGroupObject;
class MeInfo;
class NavigationController;
class QWidget;
class ViewController;

class LuvoEntryPoints {
public:
    virtual ~LuvoEntryPoints() = default;

    // The installed implementation (the application delegate), or nullptr before launch.
    static LuvoEntryPoints* shared();
    // The delegate installs itself; tests install their own. nullptr uninstalls.
    static void install(LuvoEntryPoints* entryPoints);

    // --- State ---------------------------------------------------------------------------------
    virtual bool isUserLogined() const = 0;
    virtual bool isReviewing() const = 0;
    // The navigation controller of the screen shown last; every screen sets it when it appears.
    virtual NavigationController* navController() const = 0;
    virtual void setNavController(NavigationController* navController) = 0;
    // The open room controller (the delegate's videoChatViewController), or nullptr.
    virtual ViewController* roomViewController() const = 0;
    // The window's root view (toasts that outlive a screen go there).
    virtual QWidget* windowView() const = 0;
    // The logged-in user's record: an empty record (user id 0) when nobody is logged in, nullptr
    // before the main launch. Screens change single fields in place.
    virtual std::shared_ptr<MeInfo> userDetailInfo() const = 0;
    // The navigation controller of the root tab bar's selected tab; nullptr before the root shows.
    virtual NavigationController* selectedTabNavController() const = 0;

    // --- Entry points --------------------------------------------------------------------------
    // `extra`: roomMode, liveStart, PrivateChat, ShowPrivateChatAfterViewWillAppear, ChatUserId,
    // ChatNickName; handed to the room unchanged.
    virtual void enterVideoChatRoomWithExtraInfo(int roomId, const QVariantMap& extra) = 0;
    virtual void enterGroupChatView(const std::shared_ptr<LuvoXMPPGroupObject>& group) = 0;
    virtual void gotoHome() = 0;
    virtual void showLoginView() = 0;
    virtual void showRegisterView() = 0;
    virtual void showRechargeView() = 0;
    virtual void onUserLogout() = 0;
    // The open room is leaving: the application forgets it and, when a link with a return link
    // opened it, opens that link once.
    virtual void roomWillLeave() = 0;
    // Logs the stored user in again without a screen; `completed` hears the result once, on the
    // main thread, while `owner` lives.
    virtual void autoLogin(QObject* owner, std::function<void(bool succeeded)> completed) = 0;
    // When the user has never recharged: shows the first-recharge offer over `view` (for want of
    // money) and answers true; otherwise false.
    virtual bool showFirstRechargeOfferIfNeeded(QWidget* view) = 0;
    // Fresh discover and message counts from the server (the root's badges follow).
    virtual void updateDiscoverCount() = 0;
    virtual void updateMsgCount() = 0;

    // --- Doors to other folders' screens --------------------------------------------------------
    // A screen of another folder opens only through these. A make... door answers a new screen
    // for the caller to push (nullptr while that screen does not exist yet); the others act
    // themselves. By default they do nothing, so an opener may land before its target.
    virtual void showNameCard(int userId) {}
    virtual ViewController* makeGroupDetailViewController(int groupId) { return nullptr; }
    virtual ViewController* makeMyGroupViewController() { return nullptr; }
    // `focus`: the comment field takes the keyboard at once.
    virtual ViewController* makeNewsDetailViewController(int newsId, bool focus) { return nullptr; }
    virtual ViewController* makeUserNewsViewController(int userId, const QString& nickname) { return nullptr; }
    // `category`: a tag dictionary (tagId, tagName), or empty for every tag.
    virtual ViewController* makeHotShotsViewController(const QVariantMap& category) { return nullptr; }
    virtual ViewController* makeRelatedNewsViewController() { return nullptr; }
    // The list of every short-video tag.
    virtual ViewController* makeMoreCategoriesViewController() { return nullptr; }
    virtual ViewController* makeFamilyListViewController() { return nullptr; }
    virtual ViewController* makeFamilyDetailsViewController(int familyId) { return nullptr; }
    // `typeId`: 1 rooms viewed here, 2 hot hosts, 3 a province's rooms.
    virtual ViewController* makeLookedHistoryViewController(int typeId, const QString& title) { return nullptr; }
    virtual ViewController* makeSettingsViewController() { return nullptr; }
    virtual ViewController* makeTaskListViewController() { return nullptr; }
    virtual ViewController* makeRankingViewController() { return nullptr; }
    // The become-a-host application.
    virtual void showApplyView() {}
    // Asks the server for a newer version; `silent`: no alert when there is none or it fails.
    virtual void checkUpdate(bool silent) {}
    // The dialog that gives an account without a password its first one, over the window, covering
    // `frame`; `passwordSet` runs once after the server took the password (never on cancel).
    virtual void showSetPasswordView(const QRectF& frame, std::function<void()> passwordSet) {}
    // Once the start-up login has ended: the room or group a push or link asked for meanwhile.
    virtual void openPendingRoomOrGroup() {}
    // The device report (for a guest, after the guest id and guest login); in the background.
    virtual void reportDevice(bool guest) { (void)guest; }
};
