// The report photos on the devserver's uploads: the strip's slots by photo count, a failed upload,
// viewing and removing a photo.
#include "Luvo/NameCard/LuvoReportViewController.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/photo_browser.h"
#include "tests/namecard/profiles_fixture.h"
#include "tests/support/idle_wait.h"

#include <cstdlib>

using luvo::devserver::Reply;

namespace {

class ReportPhotosTest : public ProfilesTest {
protected:
    LuvoReportViewController* openReport()
    {
        auto* report = new LuvoReportViewController;
        report->setReportId(kEverything);
        openScreen(report);
        app.nav = report->navigationController();
        settle(300);
        return report;
    }
    void upload(LuvoReportViewController* report)
    {
        const qsizetype before = report->photoArray().size();
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(QColor(90, 160, 60));
        report->uploadPhoto(Image::create(picture));
        waitFor([&] { return report->photoArray().size() == before + 1; });
        ASSERT_TRUE(runUntilIdle());
        settle(300);
    }
};

TEST_F(ReportPhotosTest, SlotsByPhotoCountAndAFailedUploadChangesNothing)
{
    LuvoReportViewController* report = openReport();
    const struct {
        int photos;
        int slotCount;
        bool addSlot;
    } rows[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 3, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.photos);
        while (report->photoArray().size() < row.photos)
            upload(report);
        EXPECT_EQ(report->slotButtons().size(), row.slotCount);
        const bool addShown = report->slotButtons().size() > report->photoArray().size();
        EXPECT_EQ(addShown, row.addSlot);
    }
    screenshot("profiles", "report_strip");
    // Each 60 x 40 photo fills its taller slot, its sides cropped: green from corner to corner.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QImage shown = report->slotButtons().at(i)->grab().toImage();
        for (const QPoint corner : {QPoint(2, 2), QPoint(shown.width() - 3, shown.height() - 3)}) {
            const QColor pixel = shown.pixelColor(corner);
            EXPECT_LT(std::abs(pixel.red() - 90) + std::abs(pixel.green() - 160) + std::abs(pixel.blue() - 60), 24)
                << pixel.name().toStdString();
        }
    }
    EXPECT_EQ(requests("10004012").last().parameter.value("pictureType").toInt(), 2);

    // A failed upload leaves the strip as it was.
    settle(4000);
    devServer().queueFuncReply(QStringLiteral("10004012"), Reply::error(200, 7, "busy"));
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    report->uploadPhoto(Image::create(picture));
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    EXPECT_TRUE(showsText(localizedString("Photo Upload Failed")));
    EXPECT_EQ(report->photoArray().size(), 3);
    EXPECT_EQ(report->slotButtons().size(), 3);
}

TEST_F(ReportPhotosTest, ViewingOpensTheTappedPhotoAndDeletingTakesItOffTheStrip)
{
    LuvoReportViewController* report = openReport();
    upload(report);
    upload(report);
    const QString second = report->photoArray().at(1)->photoURL;

    report->onPhotoTouch(report->slotButtons().at(1));
    settle(500);
    tapSheetButton(1); // "View Photo"
    settle(600);
    auto* browser = qobject_cast<PhotoBrowser*>(report->navigationController()->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->currentPageIndex(), 1);
    EXPECT_EQ(report->numberOfPhotosInPhotoBrowser(browser), 2);
    EXPECT_EQ(report->photoBrowserPhotoAtIndex(browser, 1), second);
    report->navigationController()->popViewController(false);
    settle(300);

    report->onPhotoTouch(report->slotButtons().at(0));
    settle(500);
    tapSheetButton(0); // "Delete Photo"
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(report->photoArray().size(), 1);
    EXPECT_EQ(report->photoArray().first()->photoURL, second);
    EXPECT_EQ(report->slotButtons().size(), 2);
}

} // namespace
