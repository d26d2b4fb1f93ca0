// The moderation frames (kicks, silences) and the balance and VIP frames.
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomMoney.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"

#include <cmath>
#include <limits>

namespace {

int intOf(const QVariantMap& frame, const char* key)
{
    return jsonInt(frame.value(QLatin1String(key)));
}

} // namespace

// --- Moderation ---------------------------------------------------------------------------------------

void RoomFrameHandlers::onReceiveKickSomeoneMsg(const QVariantMap& frame)
{
    const int kicked = intOf(frame, "dUserId");
    const bool me = kicked == room_.myUserId() || (state_.myMysId != 0 && kicked == state_.myMysId);
    if (me && room_.myUserId() != 0) {
        room_.stopVideo();
        room_.showPlainTextNoticeView(
            {},
            luvo_tools_detail::localizedFormat("Oops! kicked out of the room for%@",
                                               {frame.value(QStringLiteral("sNickname")).toString()}),
            localizedString(QStringLiteral("I Got It")), localizedString(QStringLiteral("防踢法宝")),
            LuvoBaseVideoViewController::kNoticeModeKicked);
        return;
    }
    const int by = intOf(frame, "sUserId");
    const ChatPerson kicker{0, by,
                            by == room_.myUserId() ? localizedString(QStringLiteral("Me"))
                                                   : frame.value(QStringLiteral("sNickname")).toString()};
    const ChatPerson victim{intOf(frame, "dIsMys"), kicked, frame.value(QStringLiteral("dNickname")).toString()};
    state_.chatNote = {RoomState::ChatNote::Kind::Kick, victim, kicker, intOf(frame, "interval")};
    state_.markChanged(RoomState::Area::Chat);
}

void RoomFrameHandlers::onReceiveSilenceSomeoneMsg(const QVariantMap& frame)
{
    const int by = intOf(frame, "sUserId");
    const int silenced = intOf(frame, "dUserId");
    const QString me = localizedString(QStringLiteral("Me"));
    const ChatPerson silencer{0, by, by == room_.myUserId() ? me : frame.value(QStringLiteral("sNickname")).toString()};
    const ChatPerson victim{intOf(frame, "dIsMys"), silenced,
                            silenced == room_.myUserId() ? me : frame.value(QStringLiteral("dNickname")).toString()};
    state_.chatNote = {RoomState::ChatNote::Kind::Silence, victim, silencer};
    state_.markChanged(RoomState::Area::Chat);
}

// --- Balance and VIP ------------------------------------------------------------------------------

void RoomFrameHandlers::onReceiveReflashMoneyMsg(const QVariantMap& frame)
{
    const qint64 money = frameLeftMoney(frame);
    if (std::shared_ptr<MeInfo> me = room_.context().user())
        me->money = money;
    state_.markChanged(RoomState::Area::Balance);
}

void RoomFrameHandlers::onReceiveBuyVipMsg(const QVariantMap& frame)
{
    if (!frame.contains(QStringLiteral("content")))
        return;
    if (AlertView* alert = room_.showAlertViewWithTitle(frame.value(QStringLiteral("content")).toString(), QString(),
                                                        &room_, localizedString(QStringLiteral("I Got It")),
                                                        {localizedString(QStringLiteral("购买VIP"))}))
        alert->setTag(LuvoBaseVideoViewController::kTagVipAlert);
}
