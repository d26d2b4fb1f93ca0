#include "Luvo/NewMain/home/LuvoDiscoverViewController.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/user_defaults.h"

LuvoDiscoverViewController::LuvoDiscoverViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setNvBarButtonType(0);
}

void LuvoDiscoverViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("Discover")));
    auto* label = new Label;
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setText(title());
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(QColor(169, 169, 169));
    setViewFrame(label, QRectF(0, 200, 320, 30));
    addSubview(view(), label);
}

void LuvoDiscoverViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    if (appDelegate())
        appDelegate()->updateDiscoverCount();
}

void LuvoDiscoverViewController::openGameEntry()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString newList = defaults.stringForKey(QStringLiteral("newGameListMD5"));
    if (newList.isNull())
        return;
    defaults.setObjectForKey(newList, QStringLiteral("gameListMD5"));
    defaults.removeObjectForKey(QStringLiteral("newGameListMD5"));
    defaults.synchronize();
    NotificationCenter::defaultCenter().post(kUserNewsChangeNotification);
}
