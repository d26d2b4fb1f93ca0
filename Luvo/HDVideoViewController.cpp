#include "Luvo/HDVideoViewController.h"

#include "Luvo/RoomChannel/RoomMsgTag.h"

HDVideoViewController::~HDVideoViewController()
{
    stopDisplayLink();
}

void HDVideoViewController::viewDidLoad()
{
    LuvoBaseVideoViewController::viewDidLoad();
    buildSubtitleViews();
    channel().dispatcher().onTag(this, RoomMsgTag::kSubtitle,
                                 [this](int, const QVariantMap& frame) { onReceiveSubtitle(frame); });
}
