#include "Luvo/roomMore/RoomMarquee.h"

#include "Luvo/RoomChannel/RoomMsgTag.h"

void RoomMarquee::didAttach()
{
    marquee_.setBgView(strip_);
    marquee_.setRoomId(context()->roomId());
    marquee_.setIconLoader([this](const QString& url, std::function<void(const QString&)> done) {
        context()->giftIconPath(url, std::move(done));
    });
    context()->frames().onTag(this, RoomMsgTag::kImportantMsg, [this](int, const QVariantMap& frame) {
        marquee_.addMsg(frame.value(QStringLiteral("MsgList")).toList());
    });
}

void RoomMarquee::leave()
{
    marquee_.stopAll();
}
