// The login screen. For now only its place in navigation (the form comes with the account
// screens) and the automatic login of the stored user, which the shell runs without showing the
// screen: autoLogin reports through the delegate on the main queue. Main thread.
#pragma once

#include "Luvo/Login&Registration/AutoLoginDelegate.h"

#include "Luvo/LuvoBaseViewController.h"

class LuvoLoginViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoLoginViewController(QObject* parent = nullptr) : LuvoBaseViewController(parent) {}

    void viewDidLoad() override;

    AutoLoginDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(AutoLoginDelegate* delegate) { delegate_ = delegate; }

    // Logs the stored user in again from the stored login; reports the outcome to the delegate.
    // The stored login goes to the server as it is; the reply's TagCode decides.
    void autoLogin();

private:
    WeakDelegate<AutoLoginDelegate> delegate_;
};
