// The login screen. The shell uses it for the automatic login of the stored user, which is never
// shown: autoLogin reports through the delegate on the main queue. Main thread.
#pragma once

#include "Luvo/Login&Registration/AutoLoginDelegate.h"

#include "platform/uikit/view_controller.h"

class LuvoLoginViewController : public ViewController {
    Q_OBJECT
public:
    explicit LuvoLoginViewController(QObject* parent = nullptr) : ViewController(parent) {}

    AutoLoginDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(AutoLoginDelegate* delegate) { delegate_ = delegate; }

    // Logs the stored user in again from the stored login; reports the outcome to the delegate.
    // The stored login goes to the server as it is; the reply's TagCode decides.
    void autoLogin();

private:
    WeakDelegate<AutoLoginDelegate> delegate_;
};
