// The application as a desktop user runs it: the application object with its one window, launched
// with the application delegate against the devserver, on an X server of the suite's own with a
// window manager, driven by a user's hands on the desktop (tests/support/desktop.h): the window
// stays the same window where the user put it when a room opens in it, and the desktop's focus,
// minimise and restore reach the application through the application object's own wiring.
//
// One application for the whole suite, as for a user's session: the cases run in order inside its
// main loop, on the virtual clock, each waiting for what the X server and the window manager do.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "devserver/install_all.h"
#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/window_activity.h"
#include "tests/support/desktop.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/idle_wait.h"
#include "tests/support/luvo_test.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRoomId = 100101;
constexpr int kDesktopMs = 10'000; // the window manager's part
constexpr int kRoomMs = 60'000;    // the room's chat pages start Chromium

// The suite's session, made in main before the main loop runs the cases.
struct Session {
    luvotest::ScopedDesktop* desktop = nullptr;
    LuvoAppDelegate* app = nullptr;
};
Session session;

class DesktopTest : public ::testing::Test {
protected:
    static Window& window() { return Application::sharedApplication()->keyWindow(); }
    static luvotest::ScopedDesktop& desktop() { return *session.desktop; }
    // The application's window as the X server knows it.
    static unsigned long xWindow() { return static_cast<unsigned long>(window().winId()); }

    // The main launch has run and the root shows (the first case to ask brings it).
    static void launched()
    {
        if (!session.app->rootViewController()) {
            Clock::advance(LuvoAppDelegate::kMainLaunchStepMs);
            ASSERT_TRUE(runUntil([] { return session.app->rootViewController() != nullptr; }, kDesktopMs));
            Clock::advance(LuvoViewController::kSplashFadeMs);
        }
        ASSERT_TRUE(
            runUntil([] { return window().isVisible() && !desktop().windowsTitled("Luvo").empty(); }, kDesktopMs));
    }
    // What the window shows on the desktop, read back from the X server, saved under
    // build/screenshots/appshell/.
    static QImage shot(const char* name)
    {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(window().winId()).toImage();
        const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots/appshell";
        QDir().mkpath(folder);
        image.save(folder + "/desktop_" + QLatin1String(name) + ".png");
        return image;
    }
    // The picture is the application's: many colours (not a window drawn black or not at all, with
    // another window's few over it).
    static bool drawn(const QImage& image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        return colours.size() >= 32;
    }
    // What the application delegate tells the screens (a room listens to these two).
    void recordNotices()
    {
        for (const char* name : {kApplicationResignActive, kApplicationBecomeActive})
            NotificationCenter::defaultCenter().addObserver(&observer_, QLatin1String(name),
                                                            [this, name](const auto&) { notices << name; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&observer_); }

    QStringList notices;

private:
    QObject observer_;
};

// Working in another application's window changes nothing; minimised, the application resigns and
// goes to the background; brought back, it comes to the foreground and becomes active again.
TEST_F(DesktopTest, FocusElsewhereChangesNothingAMinimisedWindowIsTheBackgroundARestoredOneActive)
{
    launched();
    ASSERT_FALSE(HasFatalFailure());
    recordNotices();
    const unsigned long ours = xWindow();
    ASSERT_TRUE(desktop().activate(ours));
    ASSERT_TRUE(runUntil([] { return window().isActiveWindow(); }, kDesktopMs));
    EXPECT_EQ(WindowActivity::applicationState(), ApplicationState::Active);

    const unsigned long other = desktop().openOtherWindow();
    ASSERT_NE(other, 0ul);
    ASSERT_TRUE(runUntil([] { return !window().isActiveWindow(); }, kDesktopMs)) << "the focus stayed";
    EXPECT_EQ(desktop().activeWindow(), other);
    runUntilIdle();
    EXPECT_EQ(notices, QStringList{});
    EXPECT_EQ(WindowActivity::applicationState(), ApplicationState::Active);

    ASSERT_TRUE(desktop().minimise(ours));
    EXPECT_TRUE(runUntil([&] { return notices == QStringList{kApplicationResignActive}; }, kDesktopMs))
        << notices.join(", ").toStdString();
    EXPECT_TRUE(desktop().isMinimised(ours));
    EXPECT_EQ(WindowActivity::applicationState(), ApplicationState::Background);

    ASSERT_TRUE(desktop().activate(ours));
    EXPECT_TRUE(runUntil(
        [&] {
            return notices == QStringList{kApplicationResignActive, kApplicationBecomeActive};
        },
        kDesktopMs))
        << notices.join(", ").toStdString();
    EXPECT_FALSE(desktop().isMinimised(ours));
    EXPECT_EQ(WindowActivity::applicationState(), ApplicationState::Active);
    EXPECT_TRUE(runUntil([] { return window().isActiveWindow(); }, kDesktopMs));
}

// The room's pages are drawn by the browser inside the window: the window stays the one the user
// moved, where the user put it, and no second one shows.
TEST_F(DesktopTest, TheWindowStaysTheSameWindowWhereTheUserPutItWhenARoomOpens)
{
    launched();
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long ours = xWindow();
    ASSERT_TRUE(desktop().activate(ours));
    ASSERT_TRUE(desktop().move(ours, 530, 90));
    const auto place = desktop().placeOf(ours);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->width, Window::kWidth);
    EXPECT_EQ(place->height, Window::kHeight);
    EXPECT_TRUE(runUntil([] { return drawn(shot("hall")); }, kDesktopMs));

    session.app->enterVideoChatRoomWithExtraInfo(kRoomId, {});
    auto* room = qobject_cast<VideoChatViewController*>(session.app->videoChatViewController());
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            Clock::advance(100); // the presentation's slide
            return room->chat() && room->chat()->chatPagesReady();
        },
        kRoomMs))
        << "the room's chat pages did not load";
    runUntilIdle();

    EXPECT_EQ(xWindow(), ours) << "the window was made again";
    EXPECT_EQ(desktop().windowsTitled("Luvo"), std::vector<unsigned long>{ours});
    EXPECT_EQ(desktop().placeOf(ours), place) << "the window moved";
    EXPECT_FALSE(desktop().isMinimised(ours));
    EXPECT_TRUE(runUntil([] { return drawn(shot("room")); }, kDesktopMs)) << "the room is not drawn";

    room->onBackButtonTaped(nullptr);
    runUntil([] { return session.app->videoChatViewController() == nullptr; }, kDesktopMs);
    EXPECT_EQ(desktop().placeOf(xWindow()), place);
    EXPECT_TRUE(runUntil(
        [] {
            Clock::advance(100);
            return drawn(shot("hall_again"));
        },
        kDesktopMs));
}

// A room in the window, through the application's own wiring: another application's window in use
// keeps the room's connection; minimised, the room lets it go; restored, the room enters again.
TEST_F(DesktopTest, ARoomKeepsItsConnectionWhileAnotherWindowIsUsedAndEntersAgainAfterARestore)
{
    launched();
    ASSERT_FALSE(HasFatalFailure());
    const unsigned long ours = xWindow();
    ASSERT_TRUE(desktop().activate(ours));
    session.app->enterVideoChatRoomWithExtraInfo(kRoomId, {});
    QPointer<VideoChatViewController> room =
        qobject_cast<VideoChatViewController*>(session.app->videoChatViewController());
    ASSERT_NE(room, nullptr);
    const auto connected = [&] {
        Clock::advance(100);
        return room && room->isConnected();
    };
    ASSERT_TRUE(runUntil(connected, kRoomMs)) << "the room did not log in";

    ASSERT_NE(desktop().openOtherWindow(), 0ul);
    ASSERT_TRUE(runUntil([] { return !window().isActiveWindow(); }, kDesktopMs));
    Clock::advance(30'000);
    runUntilIdle();
    EXPECT_TRUE(room && room->isConnected()) << "focus elsewhere let the room go";

    ASSERT_TRUE(desktop().minimise(ours));
    EXPECT_TRUE(runUntil([&] { return room && !room->isConnected(); }, kDesktopMs)) << "minimised, the room stayed";
    ASSERT_TRUE(desktop().activate(ours));
    EXPECT_TRUE(runUntil(connected, kRoomMs)) << "restored, the room did not enter again";
    EXPECT_TRUE(runUntil([] { return drawn(shot("room_restored")); }, kDesktopMs));

    room->onBackButtonTaped(nullptr);
    runUntil([] { return session.app->videoChatViewController() == nullptr; }, kDesktopMs);
}

} // namespace

// The desktop first (its display is the one the application opens), then the application with
// its sandbox, the devserver and the delegate; the cases run once the main loop runs, as a user's
// session would, and end it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    luvotest::ScopedDesktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "no desktop: %s\n", desktop.errorLog().c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("LUVO_HOME", QFile::encodeName(home.path()));
    Application application(argc, argv);
    Clock::useVirtualTime();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The guides and the room's first-visit guide have cases of their own.
    for (const char* seen : {"V40APPGuide", "V40NewerGuide"})
        defaults.setBoolForKey(true, QLatin1String(seen));
    for (const char* seen : {"showRoomGuide", "showRoomGuide2_41"})
        defaults.setIntegerForKey(1, QLatin1String(seen));
    ScopedDevServer server;
    const auto services = luvo::devserver::installAll(server.server());
    LuvoAppDelegate app;
    session = {&desktop, &app};
    int status = 1;
    QTimer::singleShot(0, [&status] {
        status = RUN_ALL_TESTS();
        QApplication::exit(status);
    });
    application.run(&app);
    Dispatch::waitForGlobal(10'000);
    return status;
}
