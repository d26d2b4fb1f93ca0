// Shared set-up of the shared views' tests: virtual time, a fresh key window shown offscreen with
// a plain root view, the keyboard reset and the application's image loader installed.
#pragma once

#include "ImageTools.h"

#include "platform/uikit/text_input.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"
#include "tests/support/luvo_test.h"

class CommonUITest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        ImageTools::installNamedLoader();
        resetKeyWindow();
        Keyboard::reset();
        window = keyWindow();
        root = new View(Screen::bounds());
        window->setRootView(root);
        window->show();
    }
    void TearDown() override
    {
        resetKeyWindow();
        Keyboard::reset();
        drainMainQueue();
        Image::setNamedLoader(nullptr);
        VirtualClockTest::TearDown();
    }

    Window* window = nullptr;
    QWidget* root = nullptr;
};
