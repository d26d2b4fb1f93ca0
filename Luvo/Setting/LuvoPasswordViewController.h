// Changes the password of a user who logged in with a name and password; an account whose
// password is still the server's own (defPwd) sets one without giving the old one. The old
// password is checked here against the stored login credential and never sent: the server gets
// that stored credential and the new password, scrambled. After a change the new credential
// replaces the stored one in the secret store, so the next automatic login uses it.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "platform/uikit/button.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

class HttpRequestChangePassword;

class LuvoPasswordViewController : public LuvoBaseViewController, public TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int kMinLength = 6;
    static constexpr int kMaxLength = 16;

    explicit LuvoPasswordViewController(QObject* parent = nullptr);

    TextField* oldPasswordTextField() const { return oldPasswordTextField_; }
    TextField* newPasswordTextField() const { return newPasswordTextField_; }
    Button* btnShowHidePassword() const { return btnShowHidePassword_; }

    // The right-hand button: checks what was typed and sends the change.
    void PasswordChangeVi();
    void PasswordShowPre();
    bool textFieldShouldReturn(TextField* textField) override;

protected:
    void viewDidLoad() override;

private:
    void ChangePassword(std::shared_ptr<HttpRequestChangePassword> param);
    void closeKeyboards();

    QPointer<TextField> oldPasswordTextField_;
    QPointer<TextField> newPasswordTextField_;
    QPointer<Button> btnShowHidePassword_;
};
