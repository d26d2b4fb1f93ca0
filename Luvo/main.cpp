// The luvo executable: the platform's application object, started with the application delegate,
// with the live media engine's players drawing into video views and playing through the chosen
// sound device, and the image picker taking pictures with the camera.
#include "Luvo/LuvoAppDelegate.h"

#include "platform/application.h"
#include "platform/dispatch.h"
#include "platform/media/media_platform.h"
#include "platform/media/picker_camera.h"
#include "platform/uikit/purchase_sheet.h"

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QtMediaPlatform media;
    installMediaEngine(&media);
    // Payments are confirmed by the user in the store's sheet.
    installPurchaseSheet();
    // Pictures taken in the image picker come from the back camera.
    installPickerCamera();
    LuvoAppDelegate delegate;
    const int status = app.run(&delegate);
    // Start-up work still on the global queue speaks to the delegate: let it end first.
    Dispatch::waitForGlobal(5000);
    return status;
}
