// Shared set-up of the toolkit's tests: virtual time, a fresh key window shown offscreen, the
// keyboard reset.
#pragma once

#include "platform/uikit/text_input.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"
#include "tests/support/luvo_test.h"

class UIKitTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        resetKeyWindow();
        Keyboard::reset();
        window = keyWindow();
        window->show();
    }
    void TearDown() override
    {
        resetKeyWindow();
        Keyboard::reset();
        drainMainQueue();
        VirtualClockTest::TearDown();
    }

    Window* window = nullptr;
};
