#include "Luvo/VideoChatViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"

void VideoChatViewController::showLoginView()
{
    showHideLoginPanel(false);
    LuvoBaseViewController::showLoginView();
}

void VideoChatViewController::showHideLoginPanel(bool show)
{
    if (!show) {
        if (loginPanel_)
            removeFromSuperview(loginPanel_);
        return;
    }
    if (loginPanel_)
        return;
    auto* panel = new View(QRectF(0, 368, 320, 200));
    panel->setObjectName(QStringLiteral("roomLoginPanel"));
    setViewBackgroundColor(panel, QColor(255, 255, 255, 235));
    auto* login = new Button(QRectF(60, 70, 200, 44));
    login->setObjectName(QStringLiteral("roomLoginButton"));
    login->setTitleForState(localizedString(QStringLiteral("登录／注册")));
    login->setTitleColorForState(Qt::white);
    setViewBackgroundColor(login, QColor(96, 184, 234));
    login->addTarget(this, [this](Button*) { showLoginView(); });
    addSubview(panel, login);
    addSubview(view(), panel);
    loginPanel_ = panel;
}
