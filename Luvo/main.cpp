// The luvo executable: the platform's application object, started with the application delegate.
#include "LuvoAppDelegate.h"

#include "platform/application.h"
#include "platform/dispatch.h"

int main(int argc, char** argv) {
    Application app(argc, argv);
    LuvoAppDelegate delegate;
    const int status = app.run(&delegate);
    // Start-up work still on the global queue speaks to the delegate: let it end first.
    Dispatch::waitForGlobal(5000);
    return status;
}
