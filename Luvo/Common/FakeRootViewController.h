// The placeholder under a modally presented screen: [placeholder, screen] make the modal stack,
// so popping the screen brings the placeholder forward, and it closes the whole modal.
#pragma once

#include "platform/uikit/view_controller.h"

class FakeRootViewController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

protected:
    void viewWillAppear(bool animated) override;
};
