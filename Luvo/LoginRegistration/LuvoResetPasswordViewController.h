// The last screen of password recovery: the user, already logged in by the SMS code, sets a new
// password. It cannot be left backwards; a success ends the whole login flow. Main thread.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/text_input.h"

#include <memory>

class Button;
class HttpRequestSetPasswordParam;
class Label;
class PWDTextField;

class LuvoResetPasswordViewController : public LuvoBaseViewController, public TextFieldDelegate {
    Q_OBJECT
public:
    explicit LuvoResetPasswordViewController(QObject* parent = nullptr);

    PWDTextField* pswordLabel() const { return pswordLabel_; }
    Button* submitButton() const { return submitButton_; }

    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;
    bool textFieldShouldReturn(TextField* textField) override;
    void textFieldEditchange(TextField* textField);
    void onSubmitButton();
    void requestSetPassword(std::shared_ptr<HttpRequestSetPasswordParam> param);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PWDTextField* pswordLabel_ = nullptr;
    Button* submitButton_ = nullptr;
    Label* resetDescLabel_ = nullptr;
};
