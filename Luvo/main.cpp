// The luvo executable: the platform's application object, started with the application delegate.
#include "LuvoAppDelegate.h"

#include "platform/application.h"

int main(int argc, char** argv)
{
    Application app(argc, argv);
    LuvoAppDelegate delegate;
    return app.run(&delegate);
}
