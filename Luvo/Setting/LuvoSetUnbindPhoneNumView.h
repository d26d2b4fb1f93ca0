// The phone-number unbinding view: covers its host with the number, one button that asks its
// screen to unbind it (`onConfirm`; the screen sends the request and answers with unbindFinished)
// and a close button. The completion hears YES once the server unbound the number, NO when the
// user closed the view; the view removes itself either way. Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <functional>

class Label;

class LuvoSetUnbindPhoneNumView : public View {
    Q_OBJECT
public:
    LuvoSetUnbindPhoneNumView(const QString& phoneNum, std::function<void(bool unbound)> completion);

    // The confirm button's tap, with the number shown.
    std::function<void(const QString& phoneNum)> onConfirm;
    // The screen's answer: unbound closes the view, else it says the unbinding failed.
    void unbindFinished(bool unbound);

private:
    void finish(bool unbound);

    QString phoneNum_;
    std::function<void(bool)> completion_;
    Label* message_ = nullptr;
};
