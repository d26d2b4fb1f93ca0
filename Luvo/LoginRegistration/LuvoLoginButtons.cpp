#include "Luvo/LoginRegistration/LuvoLoginButtons.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"

namespace {

constexpr QRectF kForgetFrame(180, 104, 120, 30);

// A full-width button with the form's stretched background.
Button* formButton(QWidget* parent, const char* name, const char* title, qreal y, const char* background)
{
    auto* button = new Button;
    button->setObjectName(QString::fromLatin1(name));
    button->setTitleForState(localizedString(QString::fromUtf8(title)));
    setViewFrame(button, {0, y, 300, 42});
    addSubview(parent, button);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(
        button, QStringLiteral("Login-&-Register_%1_normal").arg(QLatin1String(background)),
        QStringLiteral("Login-&-Register_%1_pressed").arg(QLatin1String(background)));
    return button;
}

void report(Button* button, const std::function<void()>& action)
{
    button->addTarget(button, [&action](Button*) {
        if (action)
            action();
    });
}

} // namespace

LuvoLoginButtons::LuvoLoginButtons(const QRectF& frame) : View(frame)
{
    loginButton_ = formButton(this, "loginButton", "Login", 0, "btn1");
    loginButton_->setTitleColorForState(Qt::white);
    loginButton_->setEnabled(false);
    report(loginButton_, onLogin);
    Button* registerButton = formButton(this, "registerButton", "User Registration", 54, "btn2");
    registerButton->setTitleColorForState(LuvoPalette::kAccent);
    registerButton->setTitleColorForState(LuvoPalette::kAccent, ControlStateHighlighted);
    report(registerButton, onRegister);
    auto* forget = new UIUnderlinedButton;
    forget->setObjectName(QStringLiteral("forgetPswordButton"));
    forget->setTitleForState(localizedString(QStringLiteral("Forget Password")));
    forget->setTitleColorForState(LuvoPalette::kDescriptionText);
    setViewFrame(forget, kForgetFrame);
    addSubview(this, forget);
    report(forget, onForgetPassword);
}

void LuvoLoginButtons::setLoginEnabled(bool enabled)
{
    loginButton_->setEnabled(enabled);
}
