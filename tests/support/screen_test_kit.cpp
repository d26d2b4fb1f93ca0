#include "tests/support/screen_test_kit.h"

#include "Luvo/Common/LuvoNavigationController.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWindow>

void ScreenTest::SetUp()
{
    VirtualClockTest::SetUp();
    // Each test serves its own pictures, often at the same addresses.
    ImageLoader::clearCache();
    resetKeyWindow();
    Keyboard::reset();
    window = keyWindow();
    window->show();
}

void ScreenTest::TearDown()
{
    resetKeyWindow();
    Keyboard::reset();
    drainMainQueue();
    Dispatch::waitForGlobal(10'000);
    drainMainQueue();
    VirtualClockTest::TearDown();
}

void ScreenTest::openController(ViewController* controller, bool wrap)
{
    setRootViewController(window, wrap ? new LuvoNavigationController(controller) : controller);
    settle();
}

bool ScreenTest::isShowing(const QWidget* view) const
{
    if (!view->isVisibleTo(window) ||
        !QRect(view->mapTo(window, QPoint(0, 0)), view->size()).intersects(window->rect()))
        return false;
    for (; view && view != window; view = view->parentWidget())
        if (viewAlpha(view) < 0.01)
            return false;
    return true;
}

QWidget* ScreenTest::shown(const QString& name) const
{
    for (QWidget* view : window->findChildren<QWidget*>(name))
        if (isShowing(view))
            return view;
    return nullptr;
}

void ScreenTest::tapShown(const QString& name)
{
    QWidget* view = shown(name);
    ASSERT_NE(view, nullptr) << name.toStdString() << " does not show";
    Touch::tap(view);
}

void ScreenTest::waitUntilShowing(const QString& name, int timeoutMs)
{
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return showing(name);
        },
        timeoutMs))
        << name.toStdString() << " never showed";
}

void ScreenTest::tapWhenReachable(const QString& name, int timeoutMs)
{
    QWidget* view = nullptr;
    const auto reachable = [&] {
        view = shown(name);
        if (!view)
            return false;
        QWidget* touched = Touch::hitTest(window, Touch::centerInWindow(view));
        return touched == view || view->isAncestorOf(touched);
    };
    ASSERT_TRUE(runUntil(
        [&] {
            settle(100);
            return reachable();
        },
        timeoutMs))
        << name.toStdString() << (view ? " stays covered" : " never showed");
    Touch::tap(view);
    drainMainQueue();
}

void ScreenTest::tap(const QString& name)
{
    drainMainQueue();
    ASSERT_TRUE(Touch::tap(window, name)) << "nothing named " << name.toStdString() << " shows";
    drainMainQueue();
}

void ScreenTest::tap(const QPointF& point)
{
    Touch::tap(window, point);
    drainMainQueue();
}

void ScreenTest::type(const QString& text)
{
    ASSERT_NE(Keyboard::firstResponder(), nullptr) << "no text field is being edited";
    drainMainQueue();
    // As the keyboard hands it over: one key carrying the whole text (a commit of the input
    // method), sent to the window, which gives it to the view holding its focus. A field that
    // edits without the focus does not get it.
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(handle, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(handle, &release);
    drainMainQueue();
}

void ScreenTest::settle(qint64 ms)
{
    drainMainQueue();
    advance(ms);
    drainMainQueue();
}

void ScreenTest::waitFor(const std::function<bool()>& done)
{
    ASSERT_TRUE(runUntil(
        [&] {
            drainMainQueue();
            return done();
        },
        20'000));
}

AlertView* ScreenTest::topAlert() const
{
    AlertView* top = nullptr;
    for (AlertView* alert : window->findChildren<AlertView*>()) {
        if (alert->isVisible() && !isViewHidden(alert))
            top = alert; // findChildren lists in creation order: the newest shows on top
    }
    return top;
}

void ScreenTest::tapAlertButton(int index)
{
    AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr) << "no alert shows";
    ASSERT_NE(alert->buttonAtIndex(index), nullptr);
    Touch::tap(alert->buttonAtIndex(index));
    settle(AlertView::kDismissDurationMs + 100);
}

bool ScreenTest::showsText(const QString& text) const
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (Label* label : top->findChildren<Label*>()) {
            if (label->isVisible() && label->text() == text)
                return true;
        }
    }
    return false;
}

QString ScreenTest::screenshot(const QString& area, const QString& name)
{
    drainMainQueue();
    // A suite names its own folder (LUVO_SCREENSHOT_DIR in its CTest environment); without one,
    // build/screenshots/<area>, the test binaries living in build/bin.
    QString folder = qEnvironmentVariable("LUVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + "/../screenshots/" + area;
    QDir().mkpath(folder);
    const QString path = QDir::cleanPath(folder + "/" + name + ".png");
    EXPECT_TRUE(window->saveScreenshot(path)) << path.toStdString();
    return path;
}
