// The base of nearly every screen: navigation bar style and back button, one loading view, toasts
// and the retry view, a stack of alerts torn down with the screen, the login prompt, the alert for
// a token the server no longer takes, the recharge prompt, the report sheet, pushing and
// presenting, and a page view for the behaviour collector on every appearance.
//
//   class LuvoFansViewController : public LuvoBaseViewController {
//       void viewDidLoad() override {
//           LuvoBaseViewController::viewDidLoad();
//           setTitle(localizedString("Fans"));
//           showLoadingView(localizedString("正在加载..."));
//           ... send the request; on its reply hideLoadingView() ...
//       }
//   };
//
// Alert tags of this class: -1 token invalid, -2 recharge, -3 login prompt (subclasses keep
// other tags). View tags: 1000 the retry button, 1001 its explanation. Main thread only.
#pragma once

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoScreenContext.h"
#include "Luvo/CommonTools/JyObject.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/view_controller.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class Button;

class LuvoBaseViewController : public ViewController, public AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kTagTokenInvalidAlert = -1;
    static constexpr int kTagRechargeAlert = -2;
    static constexpr int kTagLoginAlert = -3;
    static constexpr int kTagRetryButton = 1000;
    static constexpr int kTagRetryExplanation = 1001;
    static constexpr int kDismissFromCodeIndex = 65535;
    static constexpr int kActionBack = 42;
    static constexpr int kActionRecharge = 26;

    explicit LuvoBaseViewController(QObject* parent = nullptr);
    ~LuvoBaseViewController() override;

    // What the screen uses of the application (LuvoScreenContext.h): the one handed in, else the
    // installed doors (a screen made alone, as tests do).
    LuvoScreenContext context() const { return context_ ? *context_ : LuvoScreenContext::installed(); }
    void setContext(const LuvoScreenContext& context) { context_ = context; }
    bool hasContext() const { return context_.has_value(); }
    // 1: the screen gets the back button (the default); 0: no left button (tab roots).
    int nvBarButtonType() const { return nvBarButtonType_; }
    void setNvBarButtonType(int type) { nvBarButtonType_ = type; }

    // --- Navigation bar ------------------------------------------------------------------------
    void setLeftBarItemImageHighlightedImage(std::function<void()> action, const QString& image,
                                             const QString& highlightedImage);
    void setRightBarItemAction(const QString& title, std::function<void()> action);
    // Either image may be empty; without an action the button does nothing.
    void setRightBarItemImageImage(std::function<void()> action, const QString& image, const QString& highlightedImage);
    void dismissRightBarItem();
    void setRightBarItemEnable(bool enabled);
    virtual void onBackButtonTaped(QObject* sender);

    // --- Loading view, toast, retry view -------------------------------------------------------
    // False (and nothing changes) when a loading view already shows.
    bool showLoadingView(const QString& text);
    void setLoadingView(const QString& text);
    void hideLoadingView();
    // The full-view frame animation, when no loading view shows.
    void showNewLoadingView();
    LoadingView* loadingView() const { return loadingView_; }
    void showToastView(const QString& text);
    void showToastViewOnRootView(const QString& text);
    // The retry view of a request that failed. `tokenRefused`: the failure is a refused token, and
    // the screen shows it as most do, by the invalid-login alert alone (no retry view then).
    void showErrorView(bool tokenRefused = false);
    void hideErrorView();
    // Screens override it to reload, calling the base first.
    virtual void onRetryButtonTaped(QObject* sender);

    // --- Alerts --------------------------------------------------------------------------------
    // Shows an alert and keeps it on the screen's stack; only with no delegate or the screen itself
    // as delegate (otherwise nothing is shown and nullptr comes back).
    AlertView* showAlertViewWithTitle(const QString& title, const QString& message, AlertViewDelegate* delegate,
                                      const QString& cancelButtonTitle, const QStringList& otherButtonTitles = {});
    void addAlertView(AlertView* alert);
    // Dismisses every alert still on the stack without telling its delegate.
    void clearAlertViews();

    // --- Login and money -----------------------------------------------------------------------
    // True when a user is logged in; otherwise prompts (login screen, the room's login panel, or
    // the "Not Login" alert over an open room) and answers false.
    bool isUserLogined();
    void showLoginView();
    void showRegisterView();
    void showRechargeView();
    // The server no longer takes the token: asks whether to log the stored user in again (once,
    // however many screens call it).
    void tokenChanged();
    virtual void autoLoginDidCompleted(bool succeeded);
    void recharge();
    // 0 where a value does not apply.
    void reportUserInRoomNews(int userId, int roomId, int newsId);

    // --- Pushing and presenting ----------------------------------------------------------------
    // Both hand this screen's context to `controller` when it has none yet.
    void showViewControllerAnimated(ViewController* controller, bool animated);
    // Presents `controller` on a modal stack of its own; popping it closes the modal.
    void showModalViewControllerAnimated(ViewController* controller, bool animated);

    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The room screen answers true and shows its own login panel instead of the login screen.
    virtual bool hasOwnLoginPanel() const { return false; }
    virtual void showHideLoginPanel(bool show) {}

private:
    Button* barButton(std::function<void()> action, const QString& image, const QString& highlightedImage,
                      const EdgeInsets& insets);
    void recordAction(int actionId);
    void handContextTo(ViewController* controller) const;
    // A reply said the token is invalid: every screen stops waiting, the one on top asks.
    void onTokenInvalid();

    QPointer<LoadingView> loadingView_;
    std::vector<JyObject> allAlertViews_;
    int nvBarButtonType_ = 1;
    std::optional<LuvoScreenContext> context_;
};
