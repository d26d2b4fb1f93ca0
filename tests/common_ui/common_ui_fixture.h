// Shared set-up of the shared views' tests: the toolkit's (virtual time, a fresh key window shown
// offscreen, the keyboard reset) with a plain root view and the application's image loader.
#pragma once

#include "Luvo/Common/ImageTools.h"

#include "tests/uikit/uikit_fixture.h"

class CommonUITest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        ImageTools::installNamedLoader();
        root = new View(Screen::bounds());
        window->setRootView(root);
    }
    void TearDown() override
    {
        UIKitTest::TearDown();
        Image::setNamedLoader(nullptr);
    }

    QWidget* root = nullptr;
};
