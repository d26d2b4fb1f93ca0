// Co-hosting's queue: the frames sent and received, the queue and its order, this user's own entry
// (taken only while this user asked), the connect wait, the mic-order badge, and this user's camera
// view as the server calls this user on and off air. Views, buttons and notices: RoomLianMaiViews.cpp.
#include "Luvo/LianMai/RoomLianMai.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/LianMai/LuvoLianMaiBtn.h"
#include "Luvo/LianMai/LuvoLianMaiListView.h"
#include "Luvo/LianMai/LuvoLianMaiLiveView.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/RoomFeature/RoomStageCorners.h"

#include "platform/diagnostics.h"
#include "platform/media/audio_session.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

#include <algorithm>

namespace {

namespace Tag {
// Values of a frame's MsgTag. kConnect, kListInfo and kEnd are used in both directions: this
// user's request goes out under the same tag that the server's frames come in with.
constexpr int kMode = 10010251;
constexpr int kConnect = 10010252;
constexpr int kListInfo = 10010253;
constexpr int kChangeIndex = 10010254;
constexpr int kRemoved = 10010257;
constexpr int kEnd = 10010258;
constexpr int kReady = 10010259;
constexpr int kOnAir = 10010260;
constexpr int kOffAir = 10010262;
constexpr int kAudioAddress = 10010293;
constexpr int kMediaAddress = 10010294;
// Refusals of a connect request, and of a removal.
constexpr int kNotVip = 13;
constexpr int kRoomMode = 16;
constexpr int kNoPowerToRemove = 17;
constexpr int kAlreadyQueued = 18;
constexpr int kUpperLimit = 19;
constexpr int kInOtherRoom = 20;
} // namespace Tag

constexpr int kNoticeModeClose = 11;
constexpr int kNoticeModeRemoved = 15;
constexpr int kNoticeModeNoPower = 16;

// Requests carry nothing but their tag: frameText(10010253) gives {"MsgTag":10010253}.
QString frameText(int msgTag)
{
    return QStringLiteral("{\"MsgTag\":%1}").arg(msgTag);
}

// Never null: keys are mapped onto a new record, so callers may dereference the result at once.
std::shared_ptr<LianMaiInfo> entryFrom(const QVariantMap& frame)
{
    auto entry = std::make_shared<LianMaiInfo>();
    setJSONObjectValue(frame, *entry);
    return entry;
}

void setButtonImage(QWidget* button, const QString& name)
{
    // A null or non-Button widget is skipped by the cast, which lets callers pass the mic-order
    // button without checking it.
    if (auto* b = qobject_cast<Button*>(button)) {
        b->setImageForState(Image::imageNamed(name));
        b->setProperty("lianMaiImageName", name);
    }
}

} // namespace

void RoomLianMai::setHiddenIfAny(QWidget* view, bool hidden)
{
    // The connect button is made only by the first co-host mode frame, so callers may hold a null
    // pointer.
    if (view)
        setViewHidden(view, hidden);
}

void RoomLianMai::didAttach()
{
    // Each group of tags goes to one handler, which tells them apart by the tag passed along. The
    // refusals of a request share the connect handler; the refused removal goes to the end
    // handler. A new tag must be registered here as well as handled there.
    RoomFrameDispatcher& frames = context()->frames();
    frames.onTag(this, Tag::kMode, [this](int, const QVariantMap& frame) { onReceiveLianMaiModeMsg(frame); });
    frames.onTags(
        this, {Tag::kConnect, Tag::kNotVip, Tag::kRoomMode, Tag::kAlreadyQueued, Tag::kUpperLimit, Tag::kInOtherRoom},
        [this](int tag, const QVariantMap& frame) { onReceiveLianMaiConnectMsgWithMsgTag(frame, tag); });
    frames.onTag(this, Tag::kListInfo,
                 [this](int tag, const QVariantMap& frame) { onReceiveLianMaiListInfoMsgWithMsgTag(frame, tag); });
    frames.onTag(this, Tag::kChangeIndex,
                 [this](int, const QVariantMap& frame) { onReceiveLianMaiChangeIndexMsg(frame); });
    frames.onTags(this, {Tag::kRemoved, Tag::kEnd, Tag::kNoPowerToRemove},
                  [this](int tag, const QVariantMap& frame) { onReceiveLianMaiEndMsgWithMsgTag(frame, tag); });
    frames.onTags(this, {Tag::kReady, Tag::kOnAir, Tag::kOffAir},
                  [this](int tag, const QVariantMap& frame) { onReceiveLianMaiLiveMsgWithMsgTag(frame, tag); });
    frames.onTags(this, {Tag::kAudioAddress, Tag::kMediaAddress}, [this](int tag, const QVariantMap& frame) {
        onReceiveLianMaiMediaOrAudioAddressMsgWithMsgTag(frame, tag);
    });
}

// --- Frames sent ------------------------------------------------------------------------------------

void RoomLianMai::sendLianMaiConnectMsg()
{
    if (!context())
        return;
    context()->sendMsg(frameText(Tag::kConnect));
    // While this is set, an acceptance or a ready frame for this user is taken as asked for. It is
    // cleared by the user's own answer, a refusal or the time-out.
    lianMaiConnectPending_ = true;
    // An earlier request's timer must go first, or it would cut the new wait short and hide its
    // loading view.
    lianMaiConnectTimeout_.cancel();
    // The server may never answer: the loading view must not stay for good.
    lianMaiConnectTimeout_ = Clock::after(kConnectTimeoutMs, this, [this] {
        if (!lianMaiConnectPending_)
            return;
        lianMaiConnectPending_ = false;
        context()->hideLoading();
    });
}

void RoomLianMai::sendLianMaiListInfoMsg()
{
    if (context())
        context()->sendMsg(frameText(Tag::kListInfo));
}

void RoomLianMai::sendLianMaiEndMsg()
{
    // Only asks. The queue, the camera view and the buttons change when the server's own end frame
    // arrives in onReceiveLianMaiEndMsgWithMsgTag.
    if (context())
        context()->sendMsg(frameText(Tag::kEnd));
}

void RoomLianMai::endLianMaiConnectWait()
{
    // Unlike the sending methods this does not check context(), so it may be called only while the
    // feature is attached, as the frame handlers do.
    lianMaiConnectPending_ = false;
    lianMaiConnectTimeout_.cancel();
    context()->hideLoading();
}

// --- Queue helpers ----------------------------------------------------------------------------------

bool RoomLianMai::isOwnLianMaiEntry(const std::shared_ptr<LianMaiInfo>& entry) const
{
    // A guest's id is 0, so without the middle test an entry with userId 0 would pass for the
    // guest's own.
    return entry && myUserId() != 0 && entry->userId == myUserId();
}

// Turns the server's key into a place in the list. With keys 3, 5, 8, asking for 5 gives 1 and
// asking for 4 gives -1, which callers must check before indexing. If a key occurs twice, the
// first place wins.
int RoomLianMai::lianMaiIndexOfSortIndex(int sortIndex) const
{
    for (int i = 0; i < lianMaiArray_.size(); ++i) {
        if (lianMaiArray_.at(i)->sortIndex == sortIndex)
            return i;
    }
    return -1;
}

void RoomLianMai::sortArrayBySortIndex(QList<std::shared_ptr<LianMaiInfo>>& array)
{
    // The sort is stable, so entries with equal keys keep the order they already had.
    std::stable_sort(array.begin(), array.end(),
                     [](const auto& a, const auto& b) { return a->sortIndex < b->sortIndex; });
}

void RoomLianMai::reloadLianMaiListView()
{
    // Without a list view the queue is not sorted, so places in lianMaiArray_ need not follow
    // sortIndex. Handlers therefore look entries up by key each time. With a view, the room's own
    // array is sorted in place before it is handed over.
    if (!lianMaiListView_)
        return;
    sortArrayBySortIndex(lianMaiArray_);
    lianMaiListView_->reSetListViewFrame(lianMaiArray_);
}

void RoomLianMai::settingMaiXuBadge()
{
    JyBadgeBtn* maiXuBtn = maiXuBtn_.data();
    // The badge is left alone outside co-host mode, without a button, or when the stored setting
    // is 0. Callers change the queue first, since the badge shows its present size.
    if (lianMaiMode_ != kModeLianMai || !maiXuBtn || UserDefaults::standardUserDefaults().integerForKey(kMaiXuKey) == 0)
        return;
    maiXuBtn->setNewTag(false);
    maiXuBtn->setBadge(int(lianMaiArray_.size()));
}

// --- Frames received --------------------------------------------------------------------------------

void RoomLianMai::onReceiveLianMaiModeMsg(const QVariantMap& frame)
{
    // Two modes are acted on. Room mode takes co-hosting down, and co-host mode offers the connect
    // button to everyone but the user whose id is the room's id. Any other mode is only
    // remembered.
    const qint64 maiXu = UserDefaults::standardUserDefaults().integerForKey(kMaiXuKey);
    const int modeNumber = jsonInt(frame.value(QStringLiteral("modeNumber")));
    JyBadgeBtn* maiXuBtn = maiXuBtn_.data();
    QWidget* stageView = context()->slot(RoomContext::Slot::Stage);
    if (modeNumber == kModeRoom) {
        setButtonImage(maiXuBtn, QStringLiteral("room_lianmai_jinyong"));
        if (maiXu && maiXuBtn) {
            maiXuBtn->setNewTag(false);
            maiXuBtn->setBadge(0);
        }
        // lianMaiMode_ still holds the mode before this frame, so the teardown runs only on a real
        // change out of co-host mode and not on a repeated room-mode frame.
        if (lianMaiMode_ == kModeLianMai) {
            removeLianMaiListView();
            // Leaving co-host mode while on air: the room's own video plays again.
            removeLianMaiLiveView(true);
            isLianMaiRequest_ = false;
            setHiddenIfAny(lianMaiConnectBtn_, true);
        }
    } else if (modeNumber == kModeLianMai && context()->roomId() != myUserId()) {
        // Made once and reused; later mode frames only show or hide it. It is placed at the
        // stage's lower left, measured from the stage's height, so without a stage it is not made.
        if (!lianMaiConnectBtn_ && stageView) {
            const qreal y = viewFrame(stageView).height() - kConnectBtnSize - kConnectBtnMargin;
            auto* button = new LuvoLianMaiBtn(QRectF(kConnectBtnMargin, y, kConnectBtnSize, kConnectBtnSize), views_);
            addSubview(context()->slot(RoomContext::Slot::Overlay), button);
            lianMaiConnectBtn_ = button;
            context()->events().coHost.connectButtonShown.post(button, y);
        }
        lianMaiArrayMade_ = true;
        // Someone already in the queue is not offered the button again.
        setHiddenIfAny(lianMaiConnectBtn_, isLianMaiRequest_);
        setButtonImage(maiXuBtn, QStringLiteral("room_lianmai"));
        if (maiXu && maiXuBtn) {
            maiXuBtn->setNewTag(false);
            // The count is the frame's own, because a mode frame does not fill lianMaiArray_.
            maiXuBtn->setBadge(jsonInt(frame.value(QStringLiteral("count"))));
        }
        if (lianMaiListView_)
            lianMaiListView_->settingLianMaiTitleCount(jsonInt(frame.value(QStringLiteral("count"))));
    }
    // Stored last: the room-mode branch above needs the old value.
    lianMaiMode_ = modeNumber;
}

// Handles refusals and new queue entries. A connect frame can be about any user, so the entry's
// owner decides what happens: another user's entry is just added to the queue, while this user's
// also ends the wait and, with state 0, opens the list.
void RoomLianMai::onReceiveLianMaiConnectMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    // The loading view came with the request; any frame of these tags hides it. The request itself
    // stays pending until this user's own answer (or a refusal, or the time-out).
    context()->hideLoading();
    // All other tags here are refusals of this user's request, so the wait is over before the
    // notice shows.
    if (msgTag != Tag::kConnect)
        endLianMaiConnectWait();
    switch (msgTag) {
    case Tag::kNotVip: showLianMaiNotice("Not vip,become VIP", "I Got It", kNoticeModeShop); return;
    case Tag::kRoomMode: showLianMaiNotice("Is room mode,unable to the MaiXu", nullptr, kNoticeModeClose); return;
    case Tag::kUpperLimit: showLianMaiNotice("LianMai has reached the upper limit", nullptr, kNoticeModeClose); return;
    case Tag::kAlreadyQueued: showLianMaiNotice("Existing，unable to the MaiXu", nullptr, kNoticeModeClose); return;
    case Tag::kInOtherRoom:
        showLianMaiNotice("You have been lianMai in the other room", nullptr, kNoticeModeClose);
        return;
    default: break;
    }
    if (msgTag != Tag::kConnect)
        return;
    std::shared_ptr<LianMaiInfo> entry = entryFrom(frame);
    if (isOwnLianMaiEntry(entry)) {
        // The whole frame is dropped, so the queue does not gain the entry either. The same
        // happens to an answer that comes after the time-out has cleared the pending flag, unless
        // a request is already in force.
        if (entry->state == 0 && !lianMaiConnectPending_ && !isLianMaiRequest_)
            return; // an acceptance this user never asked for is not taken
        endLianMaiConnectWait();
        if (entry->state == 0) {
            setHiddenIfAny(lianMaiConnectBtn_, true);
            // From here on this user counts as queued: a ready frame will be accepted, the connect
            // button stays hidden and the list's button ends co-hosting.
            isLianMaiRequest_ = true;
            context()->events().coHost.featureBoxAsked.post();
            createLianMaiListView();
            lianMaiListView_->settingLianMaiState(true);
        }
    }
    // A user holds one entry. If user 7 waits at key 4 and a frame brings key 2, the entry is
    // updated in place and the count stays the same; only sortIndex and state are copied, the
    // other fields keep their old values.
    const auto same = std::find_if(lianMaiArray_.begin(), lianMaiArray_.end(),
                                   [&](const auto& e) { return e->userId == entry->userId; });
    if (same != lianMaiArray_.end()) {
        (*same)->sortIndex = entry->sortIndex;
        (*same)->state = entry->state;
    } else {
        lianMaiArray_.append(entry);
    }
    settingMaiXuBadge();
    reloadLianMaiListView();
}

void RoomLianMai::onReceiveLianMaiListInfoMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    if (msgTag != Tag::kListInfo)
        return;
    // The frame replaces the whole queue, so records handed out earlier are no longer the ones in
    // it. A frame without a list empties the queue, and items that are not maps are skipped.
    lianMaiArray_.clear();
    for (const QVariant& item : frame.value(QStringLiteral("list")).toList()) {
        if (item.canConvert<QVariantMap>())
            lianMaiArray_.append(entryFrom(item.toMap()));
    }
    settingMaiXuBadge();
    reloadLianMaiListView();
}

void RoomLianMai::onReceiveLianMaiChangeIndexMsg(const QVariantMap& frame)
{
    // Both numbers are sortIndex keys, not places in the list.
    const int from = jsonInt(frame.value(QStringLiteral("changeItemIndex")));
    const int to = jsonInt(frame.value(QStringLiteral("changeToItemIndex")));
    if (jsonInt(frame.value(QStringLiteral("direction"))) != 0) {
        // Exchange: the two entries trade their keys and their places.
        int first = -1;
        int second = -1;
        for (int i = 0; i < lianMaiArray_.size(); ++i) {
            LianMaiInfo& entry = *lianMaiArray_[i];
            // The else matters: an entry that has just been given the key "to" must not be tested
            // against it again and changed back. With A, B, C at keys 1, 2, 3, exchanging 1 and 3
            // gives A key 3 and C key 1; swapping their places then leaves C, B, A at 1, 2, 3.
            if (entry.sortIndex == from) {
                entry.sortIndex = to;
                first = first < 0 ? i : first;
            } else if (entry.sortIndex == to) {
                entry.sortIndex = from;
                second = second < 0 ? i : second;
            }
        }
        // Places are swapped only if both entries were found. The swap keeps the order right even
        // when no list view is there to have the queue sorted.
        if (first >= 0 && second >= 0)
            lianMaiArray_.swapItemsAt(first, second);
    } else if (const int index = lianMaiIndexOfSortIndex(from); index > 0) {
        lianMaiArray_.move(index, 0);
    }
    reloadLianMaiListView();
}

void RoomLianMai::onReceiveLianMaiEndMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    // This tag answers an attempted removal and changes nothing in the queue.
    if (msgTag == Tag::kNoPowerToRemove) {
        showLianMaiNotice("No power to remove in the table users", nullptr, kNoticeModeNoPower);
        return;
    }
    // The entry and its owner must be settled before removeAt below, after which the index points
    // at another entry. An unknown key gives a null entry, which is never this user's.
    const int index = lianMaiIndexOfSortIndex(jsonInt(frame.value(QStringLiteral("sortIndex"))));
    const std::shared_ptr<LianMaiInfo> found = index >= 0 ? lianMaiArray_.at(index) : nullptr;
    const bool own = isOwnLianMaiEntry(found);
    if (own && msgTag == Tag::kRemoved)
        showLianMaiNotice("You have been remove MaiXu", nullptr, kNoticeModeRemoved);
    // When this user ends co-hosting with the list collapsed and another tab selected, the list
    // view goes too; an open list stays.
    if (own && msgTag == Tag::kEnd && !context()->isFeatureBoxSelected() && lianMaiListView_ &&
        !lianMaiListView_->isListOpen())
        removeLianMaiListView();
    if (index >= 0)
        lianMaiArray_.removeAt(index);
    settingMaiXuBadge();
    // Another user's leaving does not touch this user's camera: with A at key 1 and this user at
    // key 2, an end frame for key 1 only shortens the queue. If this user's entry goes, or nobody
    // is left, the camera view is removed and the connect button comes back.
    if (lianMaiArray_.isEmpty() || own) {
        removeLianMaiLiveView(true);
        isLianMaiRequest_ = false;
        setHiddenIfAny(lianMaiConnectBtn_, false);
        // The bottom panel returns only when no list view is left and a chat tab is selected.
        if (!lianMaiListView_ && isChatTabSelected())
            showHideBottomPanel(true);
    }
    if (lianMaiListView_) {
        // Done after isLianMaiRequest_ has settled, so the list's button reads join if this user
        // has left and end otherwise.
        lianMaiListView_->settingLianMaiState(isLianMaiRequest_);
        reloadLianMaiListView();
    }
}

void RoomLianMai::onReceiveLianMaiLiveMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    // All three tags name their entry by key. Its state is updated whoever owns it: 1 when ready
    // or taken off air, 2 on air. Only this user's own entry moves the camera view.
    const int index = lianMaiIndexOfSortIndex(jsonInt(frame.value(QStringLiteral("sortIndex"))));
    const std::shared_ptr<LianMaiInfo> entry = index >= 0 ? lianMaiArray_.at(index) : nullptr;
    const bool own = isOwnLianMaiEntry(entry);
    QWidget* stageView = context()->slot(RoomContext::Slot::Stage);
    const QRectF stage = stageView ? viewFrame(stageView) : QRectF();
    switch (msgTag) {
    case Tag::kReady: {
        if (entry)
            entry->state = 1;
        // There is one camera view at a time, so a repeated ready frame starts nothing new.
        if (!own || lianMaiLiveView_ || !stageView)
            break;
        if (!lianMaiConnectPending_ && !isLianMaiRequest_)
            break; // this user never asked: nothing is published
        const QString address = frame.value(QStringLiteral("mediaAddress")).toString();
        // Checked before the view exists, so an unusable address never turns the camera on.
        if (!LuvoLianMaiLiveView::isUsablePushUrl(address)) {
            LUVO_LOG(QStringLiteral("co-host ready without a usable push address"));
            break;
        }
        mediaAddress_ = address;
        // Starts in the waiting layout at the stage's lower left; a stage 240 points high gives y
        // = 240 - 104 = 136.
        auto* live = new LuvoLianMaiLiveView(QRectF(0, stage.height() - LuvoLianMaiLiveView::kWaitHeight,
                                                    LuvoLianMaiLiveView::kWaitWidth, LuvoLianMaiLiveView::kWaitHeight),
                                             views_);
        lianMaiLiveView_ = live;
        // The camera opens first, then sending starts on the address just checked.
        live->startLiveShow(false);
        live->setPushUrl(mediaAddress_);
        addSubview(stageView, live);
        context()->events().coHost.ownCameraShowing.post(true); // gifts and banners are dropped while the camera shows
        context()->toast(localizedString(QStringLiteral("Ready onlive")));
        playSound();
        // The pending flag alone may have let this frame through, so the request is marked as in
        // force here too; later mode frames then keep the connect button hidden.
        isLianMaiRequest_ = true;
        setHiddenIfAny(lianMaiConnectBtn_, true);
        // Makes the loudspeaker the default output, as a session that both records and plays would
        // otherwise favour a phone's earpiece.
        AudioSession::setOverrideCategoryDefaultToSpeaker(1);
        break;
    }
    case Tag::kOnAir:
        if (entry)
            entry->state = 2;
        if (own && coHostLiveView()) {
            // Set before the layout change, which uses the value to place the title below the
            // room's bar, or at the top when the bar is hidden.
            coHostLiveView()->setTitleTop(context()->isBarShowing() ? kRoomBarHeight : 0);
            // The camera view is a child of the stage, so it gets the stage's size with a zero
            // origin; the stage's own frame is in its parent's coordinates.
            coHostLiveView()->waiteLiveToOnLive(QRectF(QPointF(0, 0), stage.size()));
            context()->events().coHost.replayAsked.post(true);
        }
        break;
    case Tag::kOffAir:
        // Back to 1, not 0: the user keeps a place in the queue and the camera view goes on in its
        // waiting layout.
        if (entry)
            entry->state = 1;
        if (own && coHostLiveView()) {
            coHostLiveView()->onLiveToWaiteLive(QRectF(QPointF(0, 0), stage.size()));
            context()->events().coHost.replayAsked.post(false);
        }
        break;
    default: break;
    }
    // Runs for every tag and owner, so the rows follow other users' states as well.
    reloadLianMaiListView();
}

void RoomLianMai::onReceiveLianMaiMediaOrAudioAddressMsgWithMsgTag(const QVariantMap& frame, int msgTag)
{
    // The addresses are only stored. A running publisher keeps the address it was started with,
    // and the ready frame puts its own in mediaAddress_ before starting one. A frame without the
    // key stores an empty string.
    if (msgTag == Tag::kAudioAddress)
        audioAddress_ = frame.value(QStringLiteral("audioAddress")).toString();
    else if (msgTag == Tag::kMediaAddress)
        mediaAddress_ = frame.value(QStringLiteral("mediaAddress")).toString();
}
