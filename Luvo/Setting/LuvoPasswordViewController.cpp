#include "Luvo/Setting/LuvoPasswordViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr qreal kFieldX = 10;
constexpr qreal kFieldWidth = 300;
constexpr qreal kFieldHeight = 40;

TextField* passwordField(const QRectF& frame, const QString& placeholderKey, const QString& name)
{
    auto* field = new TextField(frame);
    field->setObjectName(name);
    field->setPlaceholder(localizedString(placeholderKey));
    field->setSecureTextEntry(true);
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    field->setAutocapitalization(false);
    field->setAutocorrection(false);
    return field;
}

// The name the stored credential was scrambled with: the account name, else the user id.
QString identityOf(const MeInfo& me)
{
    const QString identity = LuvoStoredLogin::userIdentity();
    return identity.isEmpty() ? QString::number(me.userId) : identity;
}

} // namespace

LuvoPasswordViewController::LuvoPasswordViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoPasswordViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Change password")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    oldPasswordTextField_ = passwordField(QRectF(kFieldX, 20, kFieldWidth, kFieldHeight),
                                          QStringLiteral("Old password"), QStringLiteral("oldPasswordTextField"));
    newPasswordTextField_ = passwordField(QRectF(kFieldX, 70, kFieldWidth, kFieldHeight),
                                          QStringLiteral("New password"), QStringLiteral("newPasswordTextField"));
    for (TextField* field : {oldPasswordTextField_.data(), newPasswordTextField_.data()}) {
        field->setDelegate(this);
        addSubview(view(), field);
    }
    btnShowHidePassword_ = new Button(QRectF(kFieldX, 125, 120, 30));
    btnShowHidePassword_->setObjectName(QStringLiteral("btnShowHidePassword"));
    btnShowHidePassword_->setSelected(false);
    btnShowHidePassword_->setTitleForState(localizedString(QStringLiteral("Show Password")));
    btnShowHidePassword_->setTitleColorForState(LuvoPalette::kAccent);
    btnShowHidePassword_->addTarget(this, [this](Button*) { PasswordShowPre(); });
    addSubview(view(), btnShowHidePassword_);
    setRightBarItemAction(localizedString(QStringLiteral("确定")), [this] { PasswordChangeVi(); });

    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (me && me->defPwd == 1) {
        // No old password to ask for: the new one takes its place.
        setViewHidden(oldPasswordTextField_, true);
        setViewFrame(newPasswordTextField_, viewFrame(oldPasswordTextField_));
        const QRectF button = viewFrame(btnShowHidePassword_);
        setViewFrame(btnShowHidePassword_, QRectF(button.x(), viewFrame(newPasswordTextField_).bottom() + 15,
                                                  button.width(), button.height()));
    }
}

void LuvoPasswordViewController::closeKeyboards()
{
    oldPasswordTextField_->resignFirstResponder();
    newPasswordTextField_->resignFirstResponder();
}

bool LuvoPasswordViewController::textFieldShouldReturn(TextField*)
{
    closeKeyboards();
    return true;
}

void LuvoPasswordViewController::PasswordShowPre()
{
    closeKeyboards();
    btnShowHidePassword_->setSelected(!btnShowHidePassword_->isSelected());
    for (TextField* field : {oldPasswordTextField_.data(), newPasswordTextField_.data()})
        field->setSecureTextEntry(!field->isSecureTextEntry());
}

void LuvoPasswordViewController::PasswordChangeVi()
{
    closeKeyboards();
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (!me)
        return;
    const QString newPassword = newPasswordTextField_->text();
    const QString oldPassword = oldPasswordTextField_->text();
    if (me->defPwd == 0) {
        if (newPassword.isEmpty() || oldPassword.isEmpty()) {
            showToastView(localizedString(QStringLiteral("TextFieldEmpty")));
            return;
        }
        if (HttpRequestEncoder::encodeUserNameAndPassword(identityOf(*me), oldPassword) !=
            LuvoStoredLogin::loginUserInfo()) {
            showToastView(localizedString(QStringLiteral("WrongOldPwd")));
            return;
        }
    }
    // The same lengths whether or not an old password was asked for.
    if (newPassword.size() < kMinLength || newPassword.size() > kMaxLength) {
        showToastView(localizedString(QStringLiteral("Password Not Long Enough")));
        return;
    }
    if (LuvoTools::isPureNumberWithText(newPassword)) {
        showToastView(localizedString(QStringLiteral("Password cannot be pure Numbers")));
        return;
    }
    if (LuvoTools::isPureEnglishWithText(newPassword)) {
        showToastView(localizedString(QStringLiteral("Password cannot be pure English")));
        return;
    }
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(QString());
    auto param = std::make_shared<HttpRequestChangePassword>();
    param->oldpwd = oldPassword;
    param->newpwd = newPassword;
    ChangePassword(param);
}

void LuvoPasswordViewController::ChangePassword(std::shared_ptr<HttpRequestChangePassword> param)
{
    const QString newPassword = param->newpwd;
    LuvoRequest::send(
        this, param,
        [this, newPassword](const HttpResponseResult&) {
            hideLoadingView();
            LuvoEntryPoints* app = context().app;
            const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
            if (!me)
                return;
            if (me->defPwd == 1)
                me->defPwd = 0;
            // The credential goes to the secret store only.
            LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount,
                                   HttpRequestEncoder::encodeUserNameAndPassword(identityOf(*me), newPassword));
            NavigationController* nav = navigationController();
            if (!nav)
                return;
            nav->popViewController(true);
            // Over the screen now on top (the settings list).
            if (ViewController* top = app->navController() ? app->navController()->topViewController() : nullptr)
                (new ToastView(top->view(), localizedString(QStringLiteral("PwdChangeSuccess"))))->show();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Failed to change password")));
        });
}
