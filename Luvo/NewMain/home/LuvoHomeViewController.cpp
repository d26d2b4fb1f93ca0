#include "Luvo/NewMain/home/LuvoHomeViewController.h"

#include "platform/string_table.h"
#include "platform/uikit/label.h"

LuvoHomeViewController::LuvoHomeViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setNvBarButtonType(0);
}

void LuvoHomeViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("直播")));
    auto* label = new Label;
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setText(title());
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(QColor(169, 169, 169));
    setViewFrame(label, QRectF(0, 200, 320, 30));
    addSubview(view(), label);
}
