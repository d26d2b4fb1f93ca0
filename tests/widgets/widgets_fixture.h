// Shared set-up of the shared widgets' tests: the shared views' fixture (virtual time, a fresh
// window offscreen, a plain root view, the application's image loader), and screenshots of the
// window at the phone's scale of 2 under $LUVO_SCREENSHOT_DIR.
#pragma once

#include "tests/common_ui/common_ui_fixture.h"

#include <QDir>
#include <QImage>

class WidgetsTest : public CommonUITest {
protected:
    // Writes what the window shows, 640 x 1136 pixels, to <dir>/<name>.png.
    void saveScreenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("LUVO_SCREENSHOT_DIR");
        ASSERT_FALSE(dir.isEmpty()) << "LUVO_SCREENSHOT_DIR is not set";
        ASSERT_TRUE(QDir().mkpath(dir));
        drainMainQueue();
        QImage image(window->size() * Screen::kScale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(Screen::kScale);
        image.fill(Qt::white);
        window->render(&image);
        ASSERT_TRUE(image.save(dir + "/" + name + ".png", "PNG"));
    }
};
