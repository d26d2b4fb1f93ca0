#include "Luvo/LianMai/LuvoLianMaiBtn.h"

#include "Luvo/LianMai/LianMaiPictures.h"
#include "Luvo/LianMai/LuvoLianMaiRoom.h"

#include "platform/string_table.h"
#include "platform/uikit/image.h"

LuvoLianMaiBtn::LuvoLianMaiBtn(const QRectF& frame, std::weak_ptr<LuvoLianMaiRoom> room, QWidget* parent)
    : Button(frame, parent), videoChatViewCtrller_(std::move(room))
{
    setObjectName(QStringLiteral("lianMaiConnectBtn"));
    setImageForState(lianMaiImageNamed(QStringLiteral("room_video_microphone_icon_normal"), frame.size()));
    setImageForState(lianMaiImageNamed(QStringLiteral("room_video_microphone_icon_pressed"), frame.size()),
                     ControlStateHighlighted);
    addTarget(this, [this](Button*) { onLianMaiBtn2Clicked(); });
}

void LuvoLianMaiBtn::onLianMaiBtn2Clicked()
{
    auto room = videoChatViewCtrller_.lock();
    if (!room || !room->isUserLogined() || !room->deviceAuthorizationStatus())
        return;
    room->showLoadingView(localizedString(QStringLiteral("LianMai...")));
    room->sendLianMaiConnectMsg();
}
