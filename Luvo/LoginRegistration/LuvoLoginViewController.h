// The login screen and the login engine every way of signing in goes through.
//
// Two modes, told apart by the delegate:
// - interactive (no delegate): the form that showLoginView presents modally: an account field
//   (with the drop-down of remembered names when there are any), a password field, the login,
//   register and recover buttons and a row of outside-platform buttons; or, with loginUrl set
//   before the view loads, a web login page only. Results show as toasts; a login stores the
//   credentials and dismisses the screen.
// - silent (delegate set): made with the default constructor, sent autoLogin and never shown; it
//   answers the delegate exactly once, success only after the current user is filled.
//
// A login ends, in order: the current user replaced, the stored login written (interactive
// only), the area kept, the first-recharge check, then push, the Me tab, the message and
// discover counts, group chat and emoticons, and for an account login the remembered name.
// Main thread.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/LoginRegistration/AutoLoginDelegate.h"
#include "Luvo/LoginRegistration/AutocompletionTableView.h"
#include "Luvo/LoginRegistration/LuvoLoginButtons.h"
#include "Luvo/LoginRegistration/LuvoLoginPlatformRow.h"
#include "Luvo/LoginRegistration/LuvoLoginSource.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"

#include "platform/uikit/text_input.h"
#include "platform/webview/web_view.h"

#include <memory>

class Button;
class HttpRequestOpenPlatformRegisterParam;
class HttpRequestUnifiedLoginParam;
class ImageView;
class ScrollView;

class LuvoLoginViewController : public LuvoBaseViewController,
                                public TextFieldDelegate,
                                public WebViewDelegate,
                                public OtherPlatformAuthDelegate,
                                public AutocompletionTableViewDelegate {
    Q_OBJECT
public:
    // Reply codes of the login functions.
    static constexpr int kTagWrongPassword = LuvoLoginSource::kTagWrongPassword;
    static constexpr int kTagNotRegistered = LuvoLoginSource::kTagNotRegistered;
    static constexpr int kTagAccountRefused = LuvoLoginSource::kTagAccountRefused;
    // Login types of the outside platforms.
    static constexpr int kLoginTypeQQ = 1;
    static constexpr int kLoginTypeSinaWeibo = 2;
    static constexpr int kLoginTypeWebPartner = 3; // 3, 4, 5 by the partner's "type" 0, 1, 2
    static constexpr int kLoginTypeWebPage = 16;
    static constexpr int kLoginTypeWeiXin = 20;
    // The web login page's path on the API host.
    static constexpr const char* kWebLoginPath = "/viHall/gml";
    // Platform buttons: tag 100 + index, 41 points square, 17 apart.
    static constexpr int kPlatformButtonTag = LuvoLoginPlatformRow::kPlatformButtonTag;
    static constexpr qreal kPlatformButtonSize = LuvoLoginPlatformRow::kPlatformButtonSize;
    static constexpr qreal kPlatformButtonGap = LuvoLoginPlatformRow::kPlatformButtonGap;
    // The form's scrollable height.
    static constexpr qreal kFormContentHeight = 419;

    explicit LuvoLoginViewController(QObject* parent = nullptr);
    ~LuvoLoginViewController() override;

    // --- Engine ------------------------------------------------------------------------------------
    AutoLoginDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(AutoLoginDelegate* delegate) { delegate_ = delegate; }
    std::shared_ptr<MeInfo> myInfo() const { return myInfo_; }
    int userLoginType() const { return userLoginType_; }
    QString loginUrl() const { return loginUrl_; }
    void setLoginUrl(const QString& url) { loginUrl_ = url; }

    void login(std::shared_ptr<HttpRequestUnifiedLoginParam> param);
    // Logs the stored user in again from the stored login.
    void autoLogin();
    void registration(std::shared_ptr<HttpRequestOpenPlatformRegisterParam> param);
    void autoShare(int platform);
    void onLoginButton();
    void onCloseButtonTaped();

    void otherPlatformDidAutherized(OtherPlatformAuth* auth) override;
    void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth* auth,
                                                const std::optional<QVariantMap>& userInfo) override;
    // The web login page's hook: a main-frame navigation to the API host's login path with an
    // "id" logs that account in and is cancelled.
    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;
    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& error) override;
    // The account id a web login address carries, or null when the hook lets it pass.
    static QString webLoginAccountId(const QUrl& url, bool isMainFrame);

    // --- Screen -----------------------------------------------------------------------------------
    TextField* nicknameLabel() const { return nicknameLabel_; }
    TextField* nicknameLabel2() const { return nicknameLabel2_; }
    TextField* pswordLabel() const { return pswordLabel_; }
    Button* dropDownButton() const { return dropDownButton_; }
    Button* loginButton() const { return buttons_ ? buttons_->loginButton() : nullptr; }
    QWidget* otherLoginView() const { return platformRow_ ? platformRow_->buttonsView() : nullptr; }
    AutocompletionTableView* autoCompleterTableView();
    WebView* webView() const { return webView_; }
    bool isSelectedDropDownBtn() const { return isSelectedDropDownBtn_; }
    // The account field that shows: the drop-down one unless it is hidden.
    TextField* visibleAccountField() const;

    void showOtherLoginView();
    void otherLoginButtonClicked(int tag);
    void textFieldEditBegin(TextField* textField);
    void textFieldEditchange(TextField* textField);
    void resignKeyBoard();
    void textFiledResignFirstResponder();
    void dropDownButtonClicked();
    void hideDropDownTableView(bool hide);
    void changStateDropDownWithUsernameWithPassword(const QString& username, const QString& password) override;
    void publicMethodWithLoginType(int loginType);
    void onRegisterButton();
    void onForgetPswordButton();

    bool textFieldShouldReturn(TextField* textField) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void buildWebLogin();
    void setPlatformDelegates(bool set);
    void handleLoginReply(const std::shared_ptr<HttpRequestUnifiedLoginParam>& param, LuvoLoginSource::Outcome outcome,
                          int tagCode, const QVariantMap& reply);
    void loginSucceeded(const std::shared_ptr<HttpRequestUnifiedLoginParam>& param, const QVariantMap& reply);
    void loginFailed(int tagCode, bool wrongPassword);
    // Nothing: the registration failed.
    void handleRegistrationReply(const std::shared_ptr<HttpRequestOpenPlatformRegisterParam>& param,
                                 const std::optional<LuvoLoginSource::Registration>& registration);
    void afterLoginCalls();
    bool isSilent() const { return delegate_.get() != nullptr || silent_; }
    void answerDelegate(bool success);
    void showToast(const QString& key);

    WeakDelegate<AutoLoginDelegate> delegate_;
    bool silent_ = false; // a silent login keeps its mode when its delegate has gone
    std::shared_ptr<MeInfo> myInfo_;
    int userLoginType_ = -2;
    QString loginUrl_;
    LuvoLoginSource* source_ = nullptr; // the login and registration requests

    ScrollView* bgScrollView_ = nullptr;
    ImageView* textFieldBgImageView_ = nullptr;
    TextField* nicknameLabel_ = nullptr;
    TextField* nicknameLabel2_ = nullptr;
    TextField* pswordLabel_ = nullptr;
    Button* dropDownButton_ = nullptr;
    LuvoLoginButtons* buttons_ = nullptr;         // login, register, forgot password
    LuvoLoginPlatformRow* platformRow_ = nullptr; // the outside-platform buttons under their title
    AutocompletionTableView* autoCompleterTableView_ = nullptr;
    WebView* webView_ = nullptr;
    bool isSelectedDropDownBtn_ = false;
};
