#include "Luvo/Common/LuvoAreaViewController.h"

#include "platform/string_table.h"

// A place-holder screen until the province and city lists are in.
void LuvoAreaViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("地区")));
    setViewBackgroundColor(view(), Qt::white);
}
