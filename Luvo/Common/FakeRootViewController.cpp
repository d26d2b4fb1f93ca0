#include "Luvo/Common/FakeRootViewController.h"

void FakeRootViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    dismissViewController(false);
}
