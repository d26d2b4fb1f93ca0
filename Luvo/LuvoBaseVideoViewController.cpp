#include "Luvo/LuvoBaseVideoViewController.h"

#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

LuvoBaseVideoViewController::LuvoBaseVideoViewController(QObject* parent) : LuvoBaseViewController(parent) {}

void LuvoBaseVideoViewController::viewDidLoad() {
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), Qt::black);
    auto* label = new Label;
    label->setObjectName(QStringLiteral("roomLabel"));
    label->setText(QStringLiteral("Room %1").arg(roomID_));
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(Qt::white);
    setViewFrame(label, QRectF(0, 200, 320, 30));
    addSubview(view(), label);
}

void LuvoBaseVideoViewController::onBackButtonTaped(QObject*) {
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionBack, this);
    leaveRoom();
}

void LuvoBaseVideoViewController::leaveRoom() {
    dismissViewController(true);
}
