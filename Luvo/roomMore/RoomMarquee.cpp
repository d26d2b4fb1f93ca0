#include "Luvo/roomMore/RoomMarquee.h"

#include "Luvo/RoomChannel/RoomMsgTag.h"

void RoomMarquee::didAttach()
{
    marquee_.setBgView(strip_);
    marquee_.setRoomId(context()->roomId());
    context()->frames().onTag(this, RoomMsgTag::kImportantMsg, [this](int, const QVariantMap& frame) {
        marquee_.addMsg(frame.value(QStringLiteral("MsgList")).toList());
    });
}

void RoomMarquee::leave()
{
    marquee_.stopAll();
}
