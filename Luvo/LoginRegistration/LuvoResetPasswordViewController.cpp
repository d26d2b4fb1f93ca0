#include "Luvo/LoginRegistration/LuvoResetPasswordViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LoginRegistration/LuvoAccountRules.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/PWDTextField.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

namespace {

constexpr QRectF kPswordLabelFrame(10, 84, 300, 44);
constexpr QRectF kSubmitButtonFrame(10, 148, 300, 42);
constexpr QRectF kResetDescLabelFrame(10, 200, 300, 40);

} // namespace

using namespace LuvoAccountRules;

LuvoResetPasswordViewController::LuvoResetPasswordViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setNvBarButtonType(0); // no way back
}

void LuvoResetPasswordViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Reset password")));
    navigationItem()->setHidesBackButton(true);
    setFormBackground(view());
    view()->installEventFilter(this);

    pswordLabel_ = new PWDTextField;
    pswordLabel_->setObjectName(QStringLiteral("pswordLabel"));
    pswordLabel_->setPlaceholder(localizedString(QStringLiteral("New Password 6~16")));
    pswordLabel_->setBorderStyle(TextField::BorderStyle::RoundedRect);
    pswordLabel_->setDelegate(this);
    pswordLabel_->addTarget(
        this, [this](TextField* f) { textFieldEditchange(f); }, TextFieldEvent::EditingChanged);
    setViewFrame(pswordLabel_, kPswordLabelFrame);
    addSubview(view(), pswordLabel_);

    submitButton_ = new Button;
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setTitleForState(localizedString(QStringLiteral("Complete")));
    submitButton_->setTitleColorForState(Qt::white);
    setViewFrame(submitButton_, kSubmitButtonFrame);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        submitButton_, QStringLiteral("Login-&-Register_btn1_normal"), QStringLiteral("Login-&-Register_btn1_pressed"));
    submitButton_->setEnabled(false);
    submitButton_->addTarget(this, [this](Button*) { onSubmitButton(); });
    addSubview(view(), submitButton_);

    resetDescLabel_ = new Label;
    resetDescLabel_->setText(localizedString(QStringLiteral("Reset password describe")));
    resetDescLabel_->setTextColor(LuvoPalette::kNoteText);
    resetDescLabel_->setNumberOfLines(0);
    setViewFrame(resetDescLabel_, kResetDescLabelFrame);
    addSubview(view(), resetDescLabel_);
    pswordLabel_->becomeFirstResponder();
}

bool LuvoResetPasswordViewController::textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField,
                                                                                              TextRange range,
                                                                                              const QString& string)
{
    if (isRefusedInput(string))
        return false;
    const QString result = replaced(textField->text(), range.location, range.length, string);
    if (string.isEmpty()) {
        if (result.size() < kMinPasswordLength)
            submitButton_->setEnabled(false);
        return true;
    }
    if (result.size() >= kMinPasswordLength)
        submitButton_->setEnabled(true);
    if (result.size() >= kMaxPasswordLength) {
        textField->setText(result.left(kMaxPasswordLength));
        return false;
    }
    return true;
}

void LuvoResetPasswordViewController::textFieldEditchange(TextField* textField)
{
    if (textField->text().isEmpty())
        submitButton_->setEnabled(false);
}

bool LuvoResetPasswordViewController::textFieldShouldReturn(TextField* textField)
{
    textField->resignFirstResponder();
    onSubmitButton();
    return true;
}

bool LuvoResetPasswordViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonPress && pswordLabel_)
        pswordLabel_->resignFirstResponder();
    return LuvoBaseViewController::eventFilter(watched, event);
}

void LuvoResetPasswordViewController::onSubmitButton()
{
    pswordLabel_->resignFirstResponder();
    if (!submitButton_->isEnabled() || !LuvoTools::checkNetworkConnection())
        return;
    const QString password = pswordLabel_->text();
    if (const QString refusal = passwordRefusal(password); !refusal.isNull()) {
        showToastView(localizedString(refusal));
        return;
    }
    showLoadingView(localizedString(QStringLiteral("Submitting...")));
    auto param = std::make_shared<HttpRequestSetPasswordParam>();
    param->psword = password;
    requestSetPassword(param);
}

void LuvoResetPasswordViewController::requestSetPassword(std::shared_ptr<HttpRequestSetPasswordParam> param)
{
    LuvoRequest::sendForCode(this, param, [this, param](int tagCode, const QVariantMap&) {
        hideLoadingView();
        if (tagCode != kTagCodeSuccess) {
            if (tagCode != kTagCodeTokenInvalid) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Submit Failed")));
            return;
        }
        // The credential is built from the decimal id: it becomes the account name too, so the
        // name and the credential stay one pair.
        LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount, param->encodedUP, QString::number(param->userId));
        if (NavigationController* nav = navigationController())
            nav->dismissViewController(true);
    });
}
