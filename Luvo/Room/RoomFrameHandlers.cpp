// Registration, and the frames that set the room up: the host's record, the stream address, the
// ticket of a paid show, the end and the state of the broadcast.
#include "Luvo/Room/RoomFrameHandlers.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "Luvo/Room/RoomTicketFrame.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/string_table.h"

#include <QPointer>
#include <QUrl>

namespace {

std::shared_ptr<UserInfo> everyone()
{
    auto all = std::make_shared<UserInfo>();
    all->userId = -1;
    all->nickname = localizedString(QStringLiteral("Everyone"));
    return all;
}

} // namespace

RoomFrameHandlers::RoomFrameHandlers(LuvoBaseVideoViewController& room, RoomState& state) : room_(room), state_(state)
{
    state_.msgToArray << everyone();
}

RoomFrameHandlers::~RoomFrameHandlers() = default;

void RoomFrameHandlers::registerHandlers()
{
    RoomFrameDispatcher& frames = room_.channel().dispatcher();
    const auto on = [&](int tag, void (RoomFrameHandlers::*handler)(const QVariantMap&)) {
        frames.onTag(this, tag, [this, handler](int, const QVariantMap& frame) { (this->*handler)(frame); });
    };
    namespace T = RoomMsgTag;
    on(T::kRoomOwnerInfo, &RoomFrameHandlers::onReceiveRoomOwnerInfoMsg);
    frames.onTag(this, T::kRtmpUrl, [this](int, const QVariantMap& frame) {
        onReceiveRtmpUrlMsg(frame, room_.connection().frameCompletedEntry());
    });
    on(T::kBuyTicket, &RoomFrameHandlers::onReceiveBuyTicket);
    frames.onTag(this, T::kLiveEnd, [this](int, const QVariantMap&) { onReceiveLiveEndMsg(); });
    on(T::kLiveState, &RoomFrameHandlers::onReceiveLiveStateMsg);

    on(T::kKick, &RoomFrameHandlers::onReceiveKickSomeoneMsg);
    on(T::kSilence, &RoomFrameHandlers::onReceiveSilenceSomeoneMsg);

    on(T::kReflashMoney, &RoomFrameHandlers::onReceiveReflashMoneyMsg);
    on(T::kBuyVip, &RoomFrameHandlers::onReceiveBuyVipMsg);
}

void RoomFrameHandlers::resetRecipients()
{
    if (state_.msgToArray.size() > 1)
        state_.msgToArray.erase(state_.msgToArray.begin() + 1, state_.msgToArray.end());
    state_.giftToArray.clear();
    state_.selMsgToIndex = 0;
}

bool RoomFrameHandlers::isOwnRoom() const
{
    return room_.myUserId() == room_.roomID();
}

// --- Host's record --------------------------------------------------------------------------------

void RoomFrameHandlers::addRecipient(QList<std::shared_ptr<UserInfo>>& list, const std::shared_ptr<UserInfo>& user)
{
    // Every owner frame names the host again: one entry per user id, the newest record.
    list.removeIf([&](const std::shared_ptr<UserInfo>& entry) { return entry && entry->userId == user->userId; });
    list.append(user);
}

void RoomFrameHandlers::onReceiveRoomOwnerInfoMsg(const QVariantMap& frame)
{
    const QVariantMap userInfo =
        frame.value(QStringLiteral("roomOwner")).toMap().value(QStringLiteral("userInfo")).toMap();
    auto owner = std::make_shared<AudienceInfo>();
    setJSONObjectValue(userInfo, *owner);

    room_.setNickName(owner->nickname.isNull() ? QStringLiteral("") : owner->nickname);
    state_.actorLevel = owner->actorLevel;
    state_.gender = owner->gender;
    state_.headIconUrl = owner->portrait_path_256;

    state_.giftStarArray.clear();
    for (const QVariant& entry : frame.value(QStringLiteral("medal")).toList()) {
        const QVariantMap medal = entry.toMap();
        if (jsonInt(medal.value(QStringLiteral("type"))) != 1)
            continue;
        auto gift = std::make_shared<GiftInfo>();
        setJSONObjectValue(medal.value(QStringLiteral("content")).toMap().value(QStringLiteral("gift")).toMap(), *gift);
        state_.giftStarArray << gift;
    }

    state_.nextstarttime = jsonDouble(userInfo.value(QStringLiteral("nextstarttime")));
    addRecipient(state_.msgToArray, owner);
    addRecipient(state_.giftToArray, owner);
    // The screen shows the name, level, medals and the host as the gift's recipient.
    state_.markChanged(RoomState::Area::Host);

    if (!room_.extraInfoDic().isEmpty()) {
        const QVariantMap extra = room_.extraInfoDic();
        room_.updateUIWithExtraInfo(extra);
        room_.setExtraInfoDic({});
    }
    if (!state_.redPaperListLoaded) {
        state_.redPaperListLoaded = true;
        room_.sendMsg(RoomFrames::redPaperList());
    }
    addWelcomeLines();
}

void RoomFrameHandlers::addWelcomeLines()
{
    RoomState::ChatNote welcome;
    welcome.kind = RoomState::ChatNote::Kind::Welcome;
    state_.chatNote = welcome;
    state_.markChanged(RoomState::Area::Chat);
}

// --- Stream address -------------------------------------------------------------------------------

QString RoomFrameHandlers::playableAddress(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return {}; // absent or JSON null
    const QString address = value.toString();
    if (address.isEmpty())
        return {};
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("rtmp") && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        LUVO_LOG(QStringLiteral("stream address of scheme \"%1\" refused").arg(scheme));
        return {};
    }
    return address;
}

void RoomFrameHandlers::onReceiveRtmpUrlMsg(const QVariantMap& frame, bool entered)
{
    room_.setVideoUrl(room_.streamAddress(frame));
    state_.markChanged(RoomState::Area::Stream);
    if (room_.videoUrl().isNull()) {
        room_.offerHDViewer(false);
        askStage(LuvoBaseVideoViewController::kStageNews);
        finishRtmpUrl(entered);
        room_.streamMissing();
        return;
    }
    if (isOwnRoom()) {
        askStage(LuvoBaseVideoViewController::kStageLiveShow, room_.videoUrl());
        finishRtmpUrl(entered);
        return;
    }
    // The carrier's free-data rule may swap the address, or refuse it.
    QPointer<RoomFrameHandlers> self(this);
    room_.getUnicomFreeVideoUrl([self, entered](bool playable) {
        if (!self)
            return;
        LuvoBaseVideoViewController& room = self->room_;
        if (!playable) {
            room.setVideoUrl({});
            self->askStage(LuvoBaseVideoViewController::kStageNews);
        }
        room.offerHDViewer(true);
        self->finishRtmpUrl(entered);
    });
}

void RoomFrameHandlers::askStage(int stage, const QString& pushUrl)
{
    state_.stage = {stage, pushUrl};
    state_.markChanged(RoomState::Area::Stage);
}

void RoomFrameHandlers::finishRtmpUrl(bool entered)
{
    const bool hasStream = !room_.videoUrl().isEmpty();
    if (!entered) {
        if (hasStream && !isOwnRoom())
            room_.playVideo();
        return;
    }
    if (hasStream) {
        if (isOwnRoom())
            return;               // the camera view publishes; no player
        state_.selMsgToIndex = 1; // the host
        state_.markChanged(RoomState::Area::Recipients);
        if (LuvoTools::checkNetworkState() == 2 && !room_.bUnicomFreeMode())
            room_.adviseWifi();
        room_.stopVideo();
        room_.playVideo();
    }
}

// --- Paid show, end and state of the broadcast ----------------------------------------------------

void RoomFrameHandlers::onReceiveBuyTicket(const QVariantMap& frame)
{
    const std::shared_ptr<RoomBuyTicketInfo> info = readBuyTicketFrame(frame);
    const std::shared_ptr<TicketInfo> ticket = info->ticketInfo;
    room_.ticket().setRoomBuyTicketInfo(info);

    const double now = double(Clock::now()) / 1000.0;
    const double startSale = ticket->startSaleTime / 1000.0;
    const double endSale = ticket->endSaleTime / 1000.0;
    const double start = ticket->startTime / 1000.0;

    room_.ticket().setIsBuyTicketRoom(true); // the channel has completed the entry
    // The stream address may have come first and started the player before the room was known to
    // be a paid show's.
    if (!room_.ticket().mayPlayStream())
        room_.stopVideo();
    if (!room_.showsTicket(*info))
        return;
    room_.offerHDViewer(true);
    if (info->liveState != 0) {
        room_.ticket().startLiveWithAboveView(room_.stageView(), room_.videoView());
        return;
    }
    if (!ticket->videoUrl.isEmpty())
        room_.ticket().initPreviewVideoViewWithAboveView(room_.stageView(), room_.videoView());
    else
        room_.ticket().previewVideoStop();
    if (startSale < now && now < start)
        room_.ticket().initCountdownLabelWithBelowView(room_.stageView(), room_.navBarView());
    else
        room_.ticket().countdownTimerInvalidate();
    if (info->ticketState != 2)
        room_.ticket().removeBuyTicketBtn();
    else if (startSale < now && now < endSale)
        room_.ticket().initBuyTicketBtnWithAboveView(room_.stageView(), room_.videoView());
}

void RoomFrameHandlers::onReceiveLiveEndMsg()
{
    room_.setVideoUrl({});
    room_.stopVideo();
    room_.offerHDViewer(false);
    askStage(LuvoBaseVideoViewController::kStageNews);
    room_.broadcastEnded();
}

void RoomFrameHandlers::onReceiveLiveStateMsg(const QVariantMap& frame)
{
    switch (jsonInt(frame.value(QStringLiteral("a")))) {
    case 1: askStage(LuvoBaseVideoViewController::kStageVideo); break;
    case 2:
        askStage(isOwnRoom() ? LuvoBaseVideoViewController::kStageLiveShow : LuvoBaseVideoViewController::kStageVideo);
        break;
    default: askStage(LuvoBaseVideoViewController::kStageNews); break;
    }
}
