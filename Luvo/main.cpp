// The luvo executable: the phone platform's application object and its window.
#include "platform/application.h"

int main(int argc, char** argv)
{
    Application app(argc, argv);
    return app.exec();
}
