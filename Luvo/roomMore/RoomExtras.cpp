#include "Luvo/roomMore/RoomExtras.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"
#include "Luvo/roomMore/LuvoFansRankViewController.h"
#include "Luvo/roomMore/LuvoVODViewController.h"
#include "Luvo/roomMore/MovingVODView.h"

#include "platform/string_table.h"
#include "platform/uikit/layer_move.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"
#include "platform/user_defaults.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

constexpr qreal kVODBannerY = 40;
constexpr int kVODBannerSpread = 110;
constexpr qreal kVODBannerHeight = 20;
constexpr double kVODBannerSpeed = 60; // points a second

int intOf(const QVariantMap& map, const char* key)
{
    return jsonInt(map.value(QLatin1String(key)));
}

} // namespace

void RoomExtras::didAttach()
{
    RoomFrameDispatcher& frames = context()->frames();
    namespace T = RoomMsgTag;
    frames.onTag(this, T::kVod, [this](int, const QVariantMap& frame) { onReceiveVODMsg(frame); });
    frames.onTag(this, T::kVodSend, [this](int, const QVariantMap&) { onReceiveVODMsgSend(); });
    frames.onTag(this, T::kVodAccept, [this](int, const QVariantMap& frame) { onReceiveAcceptVODMsg(frame); });
    frames.onTags(this, {T::kVodFailed, T::kVodRequestFailed},
                  [this](int, const QVariantMap& frame) { onReceiveVODFailedMsg(frame); });
    frames.onTag(this, T::kTodayRank,
                 [this](int, const QVariantMap& frame) { onReceiveReflashTodayRankListMsg(frame); });
}

// --- The screens -----------------------------------------------------------------------------------

void RoomExtras::openSongs()
{
    if (!context()->requireLogin())
        return;
    auto* songs = new LuvoVODViewController;
    songs->setVideoViewController(this);
    context()->push(songs);
}

void RoomExtras::openFans()
{
    auto* fans = new LuvoFansRankViewController;
    fans->setLive(!context()->state().videoUrl.isEmpty());
    fans->setVideoViewController(this);
    fans->setUserId(context()->roomId());
    context()->push(fans);
}

void RoomExtras::openLuckyDraw()
{
    if (!context()->requireLogin() || !makeLuckyDraw_)
        return;
    ViewController* game = makeLuckyDraw_(*this);
    game->setTitle(localizedString(QStringLiteral("幸运抽奖")));
    luckyDraw_ = game;
    context()->push(game);
}

// --- What the screens ask of the room --------------------------------------------------------------

void RoomExtras::setChildDelegate(ChildViewControllerDelegate* child)
{
    context()->setChildScreen(child);
}

ChildViewControllerDelegate* RoomExtras::childDelegate() const
{
    return context()->childScreen();
}

QString RoomExtras::nickName() const
{
    return context()->state().nickName;
}

int RoomExtras::actorLevel() const
{
    return context()->state().actorLevel;
}

bool RoomExtras::sendVOD()
{
    return context()->sendMsg(RoomFrames::vod());
}

bool RoomExtras::VODsendPre(int songId)
{
    return context()->sendMsg(RoomFrames::vodSendPre(songId));
}

bool RoomExtras::sendGetRankMsg()
{
    return context()->sendMsg(RoomFrames::todayRank());
}

bool RoomExtras::sendMsg(const QString& text)
{
    return context()->sendMsg(text);
}

void RoomExtras::openGame(QObject* page, int gameId, std::function<void(const QVariantMap&)> handler)
{
    context()->frames().openGame(page, gameId, [handler](int, const QVariantMap& frame) { handler(frame); });
}

void RoomExtras::closeGame(QObject* page)
{
    context()->frames().closeGame(page);
}

// --- Frames ----------------------------------------------------------------------------------------

void RoomExtras::onReceiveReflashTodayRankListMsg(const QVariantMap& frame)
{
    ChildViewControllerDelegate* child = context()->childScreen();
    if (!child || child->childScreenKind() != ChildScreenKind::FansRanking)
        return;
    QVariantList fans;
    for (const QVariant& entry : frame.value(QStringLiteral("fansList")).toList()) {
        const QVariantMap row = entry.toMap();
        const QVariantMap userInfo = row.value(QStringLiteral("userInfo")).toMap();
        auto ranked = std::make_shared<RankedFans>();
        ranked->contribution = jsonDouble(row.value(QStringLiteral("totalConsume")));
        ranked->userId = intOf(row, "userId");
        ranked->richLevel = intOf(userInfo, "richLevel");
        ranked->nickname = userInfo.value(QStringLiteral("nickname")).toString();
        ranked->gender = intOf(userInfo, "gender");
        ranked->portrait_path_128 = userInfo.value(QStringLiteral("portrait_path_128")).toString();
        fans << recordVariant(ranked);
    }
    callOptional(child, [&](ChildViewControllerDelegate& c) { c.refreshWithNewArray(fans); });
}

void RoomExtras::onReceiveVODMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    state.VODArray = recordsOf<VODList>(frame.value(QStringLiteral("songList")).toList());
    state.markChanged(RoomState::Area::Songs);
    ChildViewControllerDelegate* child = context()->childScreen();
    if (!child || child->childScreenKind() != ChildScreenKind::SongList)
        return;
    QVariantList songs;
    for (const std::shared_ptr<VODList>& song : state.VODArray)
        songs << recordVariant(song);
    callOptional(child, [&](ChildViewControllerDelegate& c) { c.refreshWithNewArray(songs); });
}

void RoomExtras::onReceiveVODMsgSend()
{
    callOptional(context()->childScreen(), [](ChildViewControllerDelegate& c) {
        c.receiveMessage(localizedString(QStringLiteral("VOD success")));
    });
}

void RoomExtras::onReceiveAcceptVODMsg(const QVariantMap& frame)
{
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("flyAnimationDisabled")))
        return;
    showMovingVODViewWithSong(frame.value(QStringLiteral("c")).toString(), frame.value(QStringLiteral("b")).toString());
}

void RoomExtras::onReceiveVODFailedMsg(const QVariantMap& frame)
{
    const QString desc = frame.value(QStringLiteral("desc")).toString();
    if (!callOptional(context()->childScreen(), [&](ChildViewControllerDelegate& c) { c.receiveMessage(desc); }))
        context()->toast(desc);
}

void RoomExtras::showMovingVODViewWithSong(const QString& requester, const QString& song)
{
    QWidget* overlay = context()->slot(RoomContext::Slot::Overlay);
    if (!overlay)
        return;
    auto* banner = new MovingVODView;
    banner->setObjectName(QStringLiteral("movingVODView"));
    banner->setFrom(requester);
    banner->setSong(song);
    const qreal w = textWidth(luvo_tools_detail::localizedFormat("Anchor accepted the %@song：%@", {requester, song}),
                              systemFontOfSize(MovingVODView::kFontSize));
    const qreal y = kVODBannerY + QRandomGenerator::global()->bounded(kVODBannerSpread);
    QWidget* stage = context()->slot(RoomContext::Slot::Stage);
    const qreal v = viewFrame(stage ? stage : overlay).width();
    setViewFrame(banner, QRectF(v, y, w + 10, kVODBannerHeight));
    addSubview(overlay, banner);
    banner->update();
    const qint64 duration = qint64(std::llround((w + v) / kVODBannerSpeed * 1000));
    QPointer<MovingVODView> guard(banner);
    LayerMove::move(banner, QPointF(v, y), QPointF(-w, y), duration, [guard](bool) {
        if (guard)
            removeFromSuperview(guard);
    });
}
