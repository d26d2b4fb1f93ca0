// Where the kit's screenshots land: in the folder LUVO_SCREENSHOT_DIR names when it is set (a
// suite's own, from its CTest environment), else in build/screenshots/<area>/ beside the test
// binaries.
#include "platform/uikit/view_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <optional>

namespace {

class ScreenshotFolderTest : public ScreenTest {};

TEST_F(ScreenshotFolderTest, LandsInTheNamedFolderElseBesideTheBinaries)
{
    openScreen(new ViewController);
    const QString named = sandboxPath() + "/shots";
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../screenshots/screen_kit");
    struct Case {
        const char* name;
        bool set;
        QString folder;   // where it lands
        QString notThere; // where it does not
    };
    for (const Case& c : {Case{"named", true, named, beside}, Case{"unnamed", false, beside, named}}) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("/folder_%1.png").arg(QLatin1String(c.name));
        QFile::remove(named + file);
        QFile::remove(beside + file);
        std::optional<ScopedEnv> env;
        if (c.set)
            env.emplace("LUVO_SCREENSHOT_DIR", named);
        else
            env.emplace("LUVO_SCREENSHOT_DIR", ScopedEnv::unset);
        const QString path = screenshot("screen_kit", QStringLiteral("folder_%1").arg(QLatin1String(c.name)));
        EXPECT_EQ(path.toStdString(), (c.folder + file).toStdString());
        EXPECT_EQ(QImage(c.folder + file).size(), QSize(320, 568)) << "nothing at " << (c.folder + file).toStdString();
        EXPECT_FALSE(QFile::exists(c.notThere + file)) << (c.notThere + file).toStdString();
    }
}

} // namespace
