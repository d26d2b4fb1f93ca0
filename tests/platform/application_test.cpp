#include "tests/support/luvo_test.h"

#include "platform/window.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

namespace {

TEST(Application, ScreenshotOfTheWindowIsAPhoneSizedPng)
{
#ifdef __SANITIZE_THREAD__
    // QProcess starts children with a clone the thread checker cannot follow; its bookkeeping
    // then reports races that are not there in every later test.
    GTEST_SKIP() << "starts a process";
#endif
    const QString luvo = QCoreApplication::applicationDirPath() + "/luvo";
    ASSERT_TRUE(QFileInfo(luvo).isExecutable()) << luvo.toStdString();
    const QString shot = sandboxPath() + "/shot.png";
    QProcess process;
    process.start(luvo, {"--offscreen", "--screenshot", shot});
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.peek(8).startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image(shot);
    EXPECT_EQ(image.size(), QSize(320, 568));

    QProcess bad;
    bad.start(luvo, {"--offscreen", "--screenshot"});
    ASSERT_TRUE(bad.waitForFinished(30'000));
    EXPECT_EQ(bad.exitCode(), 2);
}

TEST(Window, RootViewFillsThePhoneScreen)
{
    Window window;
    auto* root = new QWidget;
    root->setStyleSheet("background: rgb(96, 184, 234)");
    root->setAttribute(Qt::WA_StyledBackground);
    window.setRootView(root);
    EXPECT_EQ(root->geometry(), QRect(0, 0, 320, 568));
    const QImage image = window.snapshot();
    ASSERT_EQ(image.size(), QSize(320, 568));
    EXPECT_EQ(QColor(image.pixel(160, 284)), QColor(96, 184, 234));
}

} // namespace
