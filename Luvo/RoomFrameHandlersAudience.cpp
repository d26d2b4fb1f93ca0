// The audience frames (pages, live changes, kicks, silences) and the balance and VIP frames.
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoBaseVideoViewController.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/RoomMoney.h"

#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"

#include <cmath>
#include <limits>

namespace {

int intOf(const QVariantMap& frame, const char* key)
{
    return jsonInt(frame.value(QLatin1String(key)));
}

// A frame's user medals as MedalInfo records.
QVariantList medalsOf(const QVariant& entries)
{
    QVariantList medals;
    for (const std::shared_ptr<MedalInfo>& medal : recordsOf<MedalInfo>(entries.toList()))
        medals << recordVariant(medal);
    return medals;
}

std::shared_ptr<MeInfo> currentUser()
{
    // Null while the app object is absent, so callers test the result before using it.
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    return app ? app->userDetailInfo() : nullptr;
}

} // namespace

// --- Audience -------------------------------------------------------------------------------------

void RoomFrameHandlers::setAudienceTitle(int userCount, bool allStates)
{
    room_.setAudienceTitle(luvo_tools_detail::localizedFormat("Audience(%d)", {userCount}), allStates);
}

// The list, the guest count and both page flags go together: pages are appended to whatever the
// list holds, so a fresh first page needs it empty. The user's anonymous id stays.
void RoomFrameHandlers::clearAudience()
{
    state_.userArray.clear();
    state_.guestCount = 0;
    state_.bHasMoreAudience = false;
    state_.bLoadingMoreAudience = false;
    state_.markChanged(RoomState::Area::Audience);
}

// Adds one page to the end of the audience list. The guest count and the title are taken from the
// frame even when the list is not on screen; the entries are read only when it is.
void RoomFrameHandlers::onReceiveAudienceListMsg(const QVariantMap& frame)
{
    room_.hideLoadingView();
    state_.guestCount = intOf(frame, "guestCount");
    // This count includes the guests, who have no entries of their own: with userCount 50 and
    // guestCount 10, the list is complete at 40 entries, and at 30 there is more to load.
    const int userCount = intOf(frame, "userCount");
    setAudienceTitle(userCount, false);
    if (!room_.isAudienceListShowing())
        return;
    for (const QVariant& entry : frame.value(QStringLiteral("userList")).toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        auto audience = std::make_shared<AudienceInfo>();
        setJSONObjectValue(entry.toMap(), *audience);
        // The user's own anonymous entry points to the real account.
        if (audience->isMys == 1 && state_.myMysId != 0 && audience->userId == state_.myMysId)
            audience->userId = room_.myUserId();
        // Set after the general mapping, so that the entry ends up with medal records in place of
        // the frame's raw values.
        audience->userMedal = medalsOf(entry.toMap().value(QStringLiteral("userMedal")));
        state_.userArray << audience;
    }
    // The footer goes only when a further page was being loaded; a first page has none to remove.
    if (state_.bLoadingMoreAudience) {
        room_.removeAudienceFooter();
        state_.bLoadingMoreAudience = false;
    }
    // Signed: more guests than people (a count out of step) means nobody more to load.
    state_.bHasMoreAudience = qint64(state_.userArray.size()) < qint64(userCount) - qint64(state_.guestCount);
    state_.markChanged(RoomState::Area::Audience);
    room_.reloadAudienceTable();
}

// Applies one live change to the loaded list. Each case only decides whether the list needs
// redrawing; the title is updated for every tag, and the shared tail does the redraw.
void RoomFrameHandlers::onReceiveAudienceMsg(const QVariantMap& frame)
{
    const int tag = intOf(frame, "MsgTag");
    bool refresh = false;
    switch (tag) {
    case RoomMsgTag::kAudienceRefresh:
    // These two tags change no entry here: a refresh just takes the new guest count and redraws,
    // and is left out while pages are still to come.
    case RoomMsgTag::kAudienceChange: refresh = room_.isAudienceListShowing() && !state_.bHasMoreAudience; break;
    case RoomMsgTag::kUserOut:
        if (room_.isAudienceListShowing()) {
            const int userId = intOf(frame, "userId");
            // The search reads every entry without a null test, so the list must never hold a null
            // one.
            const auto it = std::find_if(state_.userArray.begin(), state_.userArray.end(),
                                         [&](const std::shared_ptr<AudienceInfo>& a) { return a->userId == userId; });
            // Someone who leaves before their page was loaded is not found, and only the title
            // changes.
            if (it != state_.userArray.end()) {
                state_.userArray.erase(it);
                refresh = true;
            }
        }
        break;
    case RoomMsgTag::kUserIn: {
        const QVariantMap userInfo = frame.value(QStringLiteral("userInfo")).toMap();
        auto audience = std::make_shared<AudienceInfo>();
        setJSONObjectValue(userInfo, *audience);
        // The user's own entry under an anonymous identity, recognised by the real id it carries.
        // The zero test keeps a user without an id from matching an originalId of 0.
        if (audience->isMys == 1 && intOf(userInfo, "originalId") == room_.myUserId() && room_.myUserId() != 0) {
            // Kept so that later frames naming this id are known to mean the user: audience pages
            // swap it for the real id, and a kick is checked against it.
            state_.myMysId = audience->userId;
            room_.setChatPlaceholder(localizedString(QStringLiteral("匿名身份：")) + audience->nickname);
        }
        if (room_.isAudienceListShowing()) {
            const int p = intOf(frame, "sortIndex");
            // With 20 entries loaded, sortIndex 20 appends when the list is complete, but is
            // skipped while more pages are due, since that place belongs to the next page.
            const qsizetype count = state_.userArray.size();
            // A place beyond the loaded part comes with a later page; a negative one never fits.
            const bool fits = p >= 0 && (state_.bHasMoreAudience ? p < count : p <= count);
            if (fits) {
                state_.userArray.insert(p, audience);
                refresh = true;
            }
            // The list shares this record, so an entry inserted just above gets its medals too.
            audience->userMedal = medalsOf(userInfo.value(QStringLiteral("userMedal")));
        }
        // Every condition must hold for the entry line to be dropped, which keeps a crowded room's
        // chat readable. At kQuietEnterUserCount users, someone with richLevel 0, actorLevel 1, no
        // carInfo and no star or VIP standing enters silently; with one user fewer, the same
        // person gets a line.
        const bool plainViewer = !frame.contains(QStringLiteral("carInfo")) && audience->richLevel < 1 &&
                                 intOf(frame, "userCount") >= kQuietEnterUserCount && audience->actorLevel <= 1 &&
                                 !audience->isGiftStar() && !audience->isSuperVip() && !audience->isVip();
        if (!plainViewer)
            room_.addUserInMessage(frame);
        break;
    }
    default: break;
    }
    setAudienceTitle(intOf(frame, "userCount"), true);
    // Without a refresh the stored guest count stays as it was, in step with the list last drawn.
    if (refresh) {
        state_.guestCount = intOf(frame, "guestCount");
        state_.markChanged(RoomState::Area::Audience);
        room_.reloadAudienceTable();
    }
}

void RoomFrameHandlers::onReceiveKickSomeoneMsg(const QVariantMap& frame)
{
    const int kicked = intOf(frame, "dUserId");
    // A kick may name the user by the real id or by the anonymous one; an anonymous id of 0 means
    // none is known and must not match.
    const bool me = kicked == room_.myUserId() || (state_.myMysId != 0 && kicked == state_.myMysId);
    if (me && room_.myUserId() != 0) {
        // Playback stops before the notice is shown. The mode passed with the notice tells its
        // confirm button apart from those of other dialogs.
        room_.stopVideo();
        room_.showPlainTextNoticeView(
            {},
            luvo_tools_detail::localizedFormat("Oops! kicked out of the room for%@",
                                               {frame.value(QStringLiteral("sNickname")).toString()}),
            localizedString(QStringLiteral("I Got It")), localizedString(QStringLiteral("防踢法宝")),
            LuvoBaseVideoViewController::kNoticeModeKicked);
        // The kicked user gets the notice alone, with no chat line.
        return;
    }
    const int by = intOf(frame, "sUserId");
    // The first value is the anonymous flag: the frame gives one for the victim only, so the
    // kicker's is 0.
    const ChatPerson kicker{0, by,
                            by == room_.myUserId() ? localizedString(QStringLiteral("Me"))
                                                   : frame.value(QStringLiteral("sNickname")).toString()};
    const ChatPerson victim{intOf(frame, "dIsMys"), kicked, frame.value(QStringLiteral("dNickname")).toString()};
    room_.addKickMessage(victim, kicker, intOf(frame, "interval"));
}

// Unlike a kick, a silence of the user stops nothing and shows no dialog: it is a chat line like
// any other, with either side named "Me" where it is the user.
void RoomFrameHandlers::onReceiveSilenceSomeoneMsg(const QVariantMap& frame)
{
    const int by = intOf(frame, "sUserId");
    const int silenced = intOf(frame, "dUserId");
    const QString me = localizedString(QStringLiteral("Me"));
    const ChatPerson silencer{0, by, by == room_.myUserId() ? me : frame.value(QStringLiteral("sNickname")).toString()};
    const ChatPerson victim{intOf(frame, "dIsMys"), silenced,
                            silenced == room_.myUserId() ? me : frame.value(QStringLiteral("dNickname")).toString()};
    room_.addSilenceMessage(victim, silencer);
}

// --- Balance and VIP ------------------------------------------------------------------------------

void RoomFrameHandlers::onReceiveReflashMoneyMsg(const QVariantMap& frame)
{
    // The account record is updated before the area is marked, because watchers run at once and
    // may read the balance from it. With no current user the record is skipped, but the room still
    // hears the new amount.
    const qint64 money = frameLeftMoney(frame);
    if (std::shared_ptr<MeInfo> me = currentUser())
        me->money = money;
    state_.markChanged(RoomState::Area::Balance);
    room_.formatMoneyString(money);
}

void RoomFrameHandlers::onReceiveBuyVipMsg(const QVariantMap& frame)
{
    if (!frame.contains(QStringLiteral("content")))
        return;
    // The tag is set only when an alert was really returned, and marks it as the VIP offer among
    // the room's alerts.
    if (AlertView* alert = room_.showAlertViewWithTitle(frame.value(QStringLiteral("content")).toString(), QString(),
                                                        &room_, localizedString(QStringLiteral("I Got It")),
                                                        {localizedString(QStringLiteral("购买VIP"))}))
        alert->setTag(LuvoBaseVideoViewController::kTagVipAlert);
}
