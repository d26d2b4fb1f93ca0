// The luvo executable: the platform's application object, started with the application delegate,
// with the live media engine's players drawing into video views and playing through the chosen
// sound device, and the image picker taking pictures with the camera and showing films by their
// first pictures.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/RoomChat/ChatWebViewManager.h"

#include "platform/application.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/media_platform.h"
#include "platform/media/picker_camera.h"
#include "platform/movie/media_export.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/purchase_sheet.h"

namespace {

constexpr qint64 kChatPageWarmUpMs = 1000;

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QtMediaPlatform media;
    installMediaEngine(&media);
    // Payments are confirmed by the user in the store's sheet.
    installPurchaseSheet();
    // Pictures taken in the image picker come from the back camera.
    installPickerCamera();
    // The film picker's tiles show each film's first picture, read at the tile's size.
    ImagePickerController::setFilmCoverReader(
        [](const QString& path, const QSize& pixels) { return Image::create(MediaExport::firstFrame(path, pixels)); });
    LuvoAppDelegate delegate;
    // A second after the start (the hall is up), the rooms' chat page is loaded once out of sight,
    // so entering a room does not wait for the browser to start.
    Clock::after(kChatPageWarmUpMs, nullptr, [] { ChatWebViewManager::keepPageWarm(); });
    const int status = app.run(&delegate);
    // Start-up work still on the global queue speaks to the delegate: let it end first.
    Dispatch::waitForGlobal(5000);
    return status;
}
