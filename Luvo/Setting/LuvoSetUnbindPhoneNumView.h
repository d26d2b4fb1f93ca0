// The phone-number unbinding view: covers its host with the number and one button that asks the
// server to unbind it (10001042), and a close button. The completion hears YES once the server
// unbound the number, NO when the user closed the view; the view removes itself either way.
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <functional>

class Label;

class LuvoSetUnbindPhoneNumView : public View {
    Q_OBJECT
public:
    LuvoSetUnbindPhoneNumView(const QString& phoneNum, std::function<void(bool unbound)> completion);

private:
    void unbind();
    void finish(bool unbound);

    QString phoneNum_;
    std::function<void(bool)> completion_;
    Label* message_ = nullptr;
};
