// The normal room (room mode below 1). It prompts a guest with a login panel of its own, over the
// room, instead of the login screen.
#pragma once

#include "Luvo/LuvoBaseVideoViewController.h"

class VideoChatViewController : public LuvoBaseVideoViewController {
    Q_OBJECT
public:
    using LuvoBaseVideoViewController::LuvoBaseVideoViewController;

    // Hides the room's login panel, then opens the login screen.
    void showLoginView();
    // YES lays the room's login panel over the room, NO takes it away.
    void showHideLoginPanel(bool show) override;
    QWidget* loginPanel() const { return loginPanel_; }

protected:
    bool hasOwnLoginPanel() const override { return true; }

private:
    QPointer<QWidget> loginPanel_;
};
