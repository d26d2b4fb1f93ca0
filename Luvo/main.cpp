// The luvo executable: the phone platform's application object and its window, with the live
// media engine's players drawing into video views and playing through the chosen sound device.
#include "platform/application.h"
#include "platform/media/media_platform.h"

int main(int argc, char** argv) {
    Application app(argc, argv);
    QtMediaPlatform media;
    installMediaEngine(&media);
    return app.exec();
}
