// The login form's buttons under its fields: login (off until both fields have text), register
// and the underlined "forgot password". Each tap is reported.
//
//   buttons_ = new LuvoLoginButtons(QRectF(10, 128, 300, 134));
//   buttons_->onLogin = [this] { ... };
//   buttons_->setLoginEnabled(!name.isEmpty() && !password.isEmpty());
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <functional>

class Button;

class LuvoLoginButtons : public View {
    Q_OBJECT
public:
    explicit LuvoLoginButtons(const QRectF& frame);

    void setLoginEnabled(bool enabled);

    std::function<void()> onLogin, onRegister, onForgetPassword;

    Button* loginButton() const { return loginButton_; }

private:
    Button* loginButton_ = nullptr;
};
