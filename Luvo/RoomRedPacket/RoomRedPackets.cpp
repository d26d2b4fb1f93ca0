/*
 * Turns the room's red packet and sunshine frames into changes of shared state, views and chat
 * lines, and writes the frames that go out. Packets live in one shared list whose entries carry a
 * status; a handler changes the entry in place, refreshes the badge and the feature box dot, then
 * posts a notification for the screens that show the list. A grab is only a request: the entry
 * changes when the answer comes back and is found by its id. Views are held through guarded
 * pointers and looked up again on use, since they can go at any time. The frame handlers need an
 * attached context.
 */
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomChannel/RoomFrameWriter.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomRedPacket/JySunShineBtn.h"
#include "Luvo/RoomRedPacket/JySunShineHUD.h"
#include "Luvo/RoomRedPacket/LuckyBagAppearButton.h"
#include "Luvo/RoomRedPacket/LuvoRedPaperListViewController.h"
#include "Luvo/RoomRedPacket/RedPaperAppearView.h"

#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"

#include <algorithm>

namespace {

// Several of these tags serve both directions: a grab goes out as kMsgRedPaperGrab, and its result
// is received under the same number.
constexpr int kMsgRedPaperSend = 10010273;
constexpr int kMsgRedPaperFresh = 10010274;
constexpr int kMsgRedPaperGrab = 10010275;
constexpr int kMsgRedPaperList = 10010276;
constexpr int kMsgRedPaperDetail = 10010277;
constexpr int kMsgStoreGiftList = 10010266;
constexpr int kMsgSunShineNumber = 10010305;
constexpr int kMsgSunShineIncrease = 10010306;
constexpr int kMsgSunShineSend = 10010307;
constexpr int kMsgLuckyStarProgress = 10010270;
constexpr int kMsgLuckyBag = 10010271;
const QRectF kSunShineBtnFrame(228, 7, 30, 30);
const QRectF kSunShineHUDFrame(230, 50, 80, 24);
// Finished entries beyond this many are dropped from the end of the list.
constexpr int kRedPaperListKeep = 30;

} // namespace

RoomRedPackets::RoomRedPackets(QObject* parent) : RoomFeature(parent)
{}

RoomRedPackets::~RoomRedPackets() = default;

void RoomRedPackets::didAttach()
{
    buildSunShineViews();
    RoomFrameDispatcher& frames = context()->frames();
    // Red packets are taken by module, whatever the tag, and the handler's switch ignores tags it
    // does not know. The two sunshine frames below are matched by tag alone.
    frames.onModType(this, RoomModType::kRedPaper,
                     [this](int tag, const QVariantMap& frame) { onReceiveRedPaperMsgMsgTag(frame, tag); });
    frames.onTag(this, kMsgSunShineNumber, [this](int, const QVariantMap& frame) { onReceiveSunShineNumber(frame); });
    frames.onTag(this, kMsgSunShineSend, [this](int, const QVariantMap& frame) {
        // myMysId is read when the frame arrives, not when the handler is registered, so a later
        // change of it is respected.
        onReceiveSendSunAndMysId(frame, context()->state().myMysId);
    });
    // The award (10010272) is the gifts', which tell the bag to go.
    context()->events().gifts.luckyBagTaken.subscribe(this,
                                                      [this](int luckyStarId) { luckyBagDisappear(luckyStarId); });
    // The lucky star's progress and its bags come as the lucky star's module (the same tags of another
    // module are that module's).
    frames.onModTypeTag(this, RoomModType::kLuckyStar, kMsgLuckyStarProgress,
                        [this](int, const QVariantMap& frame) { onReceiveLuckyStarProgress(frame); });
    frames.onModTypeTag(this, RoomModType::kLuckyStar, kMsgLuckyBag,
                        [this](int, const QVariantMap& frame) { onReceiveLuckyStarPrompt(frame); });
}

void RoomRedPackets::leave()
{
    // Either pointer may be null, in which case both casts fail and nothing happens.
    for (QWidget* popup : {lbab_.data(), rpav_.data()}) {
        if (auto* bag = qobject_cast<LuckyBagAppearButton*>(popup))
            bag->disappear(false);
        else if (auto* packet = qobject_cast<RedPaperAppearView*>(popup))
            packet->disappear(false);
    }
}

bool RoomRedPackets::sendMsg(const QString& text)
{
    // Answers false when there is no context, so the send functions built on it can be called
    // while detached.
    return context() && context()->sendMsg(text);
}

bool RoomRedPackets::isUserLogined()
{
    return context() && context()->requireLogin();
}

void RoomRedPackets::showToastView(const QString& text)
{
    if (context())
        context()->toast(text);
}

bool RoomRedPackets::navBarVisiable() const
{
    return context() && context()->isBarShowing();
}

void RoomRedPackets::setRedPaperBtn(JyBadgeBtn* button)
{
    redPaperBtn_ = button;
    // Applied at once, so a button that is set after packets have arrived starts with the right
    // count.
    updateRedPaperBadge();
}

void RoomRedPackets::onRedPaperBtnClicked()
{
    if (!isUserLogined())
        return;
    // The screen can be opened before any packet frame. Creating the list here gives the screen
    // the same object that later frames fill.
    if (!redPaperList_)
        redPaperList_ = std::make_shared<RedPaperList>();
    context()->push(new LuvoRedPaperListViewController(redPaperList_, this));
}

void RoomRedPackets::returnToRoomWithToast(const QString& text)
{
    if (!context())
        return;
    context()->popToRoom();
    context()->toast(text);
}

void RoomRedPackets::showPopup(const RedPaperEntry& entry, const std::shared_ptr<RedPaperList>& list)
{
    auto* popup = new RedPaperAppearView;
    popup->appearInParentVideoChatViewControllerRedPaperInfoAddRedPapers(context()->slot(RoomContext::Slot::Overlay),
                                                                         this, entry, list);
}

// --- Red packets ------------------------------------------------------------------------------------

void RoomRedPackets::onReceiveRedPaperMsgMsgTag(const QVariantMap& frame, int msgTag)
{
    // The handlers called below dereference the list without checking it, so it has to exist
    // before the switch.
    if (!redPaperList_)
        redPaperList_ = std::make_shared<RedPaperList>();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    switch (msgTag) {
    // Not interpreted here: the answer to sendGetRedPaperGiftListMsg goes straight to the
    // observers.
    case kMsgRedPaperSend: center.post(QString::fromLatin1(kRedPaperNotification), frame); break;
    case kMsgRedPaperFresh: onFreshRedPaperArrival(frame); break;
    // Three outcomes for a known packet: no "dUserId" means it was missed, the user's own id means
    // it was won, and another id only adds a chat line and leaves the entry's status as it was. An
    // unknown packet id is ignored.
    case kMsgRedPaperGrab: {
        const RedPaperEntry entry = searchRedPaper(frame.value(RedPaperKey::kId).toString());
        if (!entry)
            break;
        if (!frame.contains(QStringLiteral("dUserId"))) {
            onRedPaperMissedMsgDicToastOnMissed(entry, frame, true);
            break;
        }
        const std::shared_ptr<MeInfo> me = context()->currentUser();
        // The check for 0 keeps a user without an id from matching a frame whose "dUserId" reads
        // as 0.
        if (me && me->userId != 0 && jsonInt(frame.value(QStringLiteral("dUserId"))) == me->userId)
            onRedPaperHaveGotMsgDic(entry, frame);
        else if (RoomChatLines* chat = context()->chatLines())
            chat->addRedPaperResultMessage(frame);
        break;
    }
    case kMsgRedPaperList: {
        const QVariantList records = frame.value(QStringLiteral("redList")).toList();
        // An empty list changes nothing and posts no notification.
        if (!records.isEmpty())
            onRedPaperListArrivalMsgDic(records, frame);
        break;
    }
    case kMsgRedPaperDetail: {
        // A detail that already names winners closes a packet still listed as grabbable, without a
        // toast. Observers then get two notifications in this order: the miss, and the detail
        // frame itself.
        if (!frame.value(QStringLiteral("getRedUserList")).toList().isEmpty()) {
            const RedPaperEntry entry = searchRedPaper(frame.value(RedPaperKey::kId).toString());
            if (entry && isRedPaperGrabbable(*entry))
                onRedPaperMissedMsgDicToastOnMissed(entry, frame, false);
        }
        center.post(QString::fromLatin1(kRedPaperNotification), frame);
        break;
    }
    default: break;
    }
}

void RoomRedPackets::onFreshRedPaperArrival(const QVariantMap& frame)
{
    auto entry = std::make_shared<QVariantMap>(frame);
    entry->insert(RedPaperKey::kStatus, kRedPaperFresh);
    // The routing keys are dropped from the stored entry only; the chat line and the notification
    // still receive the whole frame.
    entry->remove(QStringLiteral("MsgTag"));
    entry->remove(QStringLiteral("modType"));
    redPaperList_->prepend(entry);
    // Trims from the end and stops at the first grabbable entry. With 32 entries whose last two
    // are missed, 30 remain; if the last one can still be grabbed, nothing is dropped however long
    // the list is.
    while (redPaperList_->size() > kRedPaperListKeep && !isRedPaperGrabbable(*redPaperList_->last()))
        redPaperList_->removeLast();
    updateRedPaperBadge();
    callToFeatureBox();
    if (RoomChatLines* chat = context()->chatLines())
        chat->addFreshRedPaperMessageIcon(
            frame, Bundle::pathForResource(QStringLiteral("redPaper_icon_in_public_chat@2x"), QStringLiteral("png")));
    // While another packet's pop-up shows, this one just waits in the list, where
    // appearNextFreshRedPaperAllRedPapers can find it by its fresh status.
    if (!anyRedPaperAppears())
        showPopup(entry, redPaperList_);
    // Posted last, so observers that read the list already find the new entry and the updated
    // badge.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification), frame);
}

void RoomRedPackets::onRedPaperListArrivalMsgDic(const QVariantList& records, const QVariantMap& frame)
{
    for (const QVariant& record : records) {
        auto entry = std::make_shared<QVariantMap>(record.toMap());
        // Overwrites any status in the record. Listed entries count in the badge like fresh ones,
        // but appearNextFreshRedPaperAllRedPapers passes over them.
        entry->insert(RedPaperKey::kStatus, kRedPaperListed);
        redPaperList_->append(entry);
    }
    updateRedPaperBadge();
    callToFeatureBox();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification), frame);
}

void RoomRedPackets::onRedPaperHaveGotMsgDic(const RedPaperEntry& entry, const QVariantMap& frame)
{
    entry->insert(RedPaperKey::kStatus, kRedPaperGot);
    // The result's gift replaces the packet's own, so redPaperGiftText now gives what was won. A
    // key absent from the frame leaves an empty value, not the old one.
    for (const QString& key : {RedPaperKey::kGiftCount, RedPaperKey::kUnit, RedPaperKey::kGiftName})
        entry->insert(key, frame.value(key));
    // The entry is no longer grabbable, so it sinks below those that are. That is what lets the
    // trimming in onFreshRedPaperArrival reach finished entries from the end.
    sortRedPaperList(*redPaperList_);
    updateRedPaperBadge();
    stopFeatureBoxCallWhenSeen();
    if (auto* popup = qobject_cast<RedPaperAppearView*>(redPaperAppearViewOf(*entry)))
        popup->didWin();
    // A copy, so that the tag the observers need does not end up in the stored entry.
    QVariantMap note = *entry;
    note.insert(QStringLiteral("MsgTag"), frame.value(QStringLiteral("MsgTag")));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification), note);
    if (RoomChatLines* chat = context()->chatLines())
        chat->addRedPaperResultMessage(frame);
    // Sent once the local state and the observers are up to date; whether it went out is not
    // checked.
    sendMsg(RoomFrameWriter(kMsgStoreGiftList).text());
}

void RoomRedPackets::onRedPaperMissedMsgDicToastOnMissed(const RedPaperEntry& entry, const QVariantMap&, bool toast)
{
    entry->insert(RedPaperKey::kStatus, kRedPaperMissed);
    auto* popup = qobject_cast<RedPaperAppearView*>(redPaperAppearViewOf(*entry));
    sortRedPaperList(*redPaperList_);
    if (popup)
        popup->didNotWin();
    updateRedPaperBadge();
    stopFeatureBoxCallWhenSeen();
    // Posts a made-up frame under the grab tag, even when the miss was learnt from a detail frame,
    // so observers see one form of a miss. It carries no packet id, only the status and whether to
    // toast.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification),
                                             {{QStringLiteral("MsgTag"), kMsgRedPaperGrab},
                                              {RedPaperKey::kStatus, kRedPaperMissed},
                                              {RedPaperKey::kToastOnMissed, toast}});
}

RedPaperEntry RoomRedPackets::searchRedPaper(const QString& redPaperId) const
{
    if (!redPaperList_)
        return nullptr;
    // The first match wins. The entry returned is the shared one, so changing it changes the list.
    for (const RedPaperEntry& entry : *redPaperList_)
        if (entry->value(RedPaperKey::kId).toString() == redPaperId)
            return entry;
    return nullptr;
}

bool RoomRedPackets::anyRedPaperAppears() const
{
    if (!redPaperList_)
        return false;
    // Tests that the key is present, not that the pop-up still lives. An entry that kept its key
    // after its pop-up went would stop new packets from opening by themselves.
    return std::any_of(redPaperList_->begin(), redPaperList_->end(),
                       [](const RedPaperEntry& entry) { return entry->contains(RedPaperKey::kAppearView); });
}

int RoomRedPackets::howManyFreshRedPaper() const
{
    if (!redPaperList_)
        return 0;
    // Counts listed packets as well as fresh ones, that is, all that can still be grabbed.
    return int(std::count_if(redPaperList_->begin(), redPaperList_->end(),
                             [](const RedPaperEntry& entry) { return isRedPaperGrabbable(*entry); }));
}

void RoomRedPackets::updateRedPaperBadge()
{
    if (redPaperBtn_)
        redPaperBtn_->setBadge(howManyFreshRedPaper());
}

void RoomRedPackets::callToFeatureBox()
{
    // No dot is set while the user already has the feature box open.
    if (!context()->isFeatureBoxSelected())
        context()->setFeatureBoxDot(true);
}

void RoomRedPackets::stopFeatureBoxCallWhenSeen()
{
    // Other entries of the box may still carry a count of their own.
    auto* box = qobject_cast<JyMagicPannel*>(context()->slot(RoomContext::Slot::FeatureBox));
    // The callers refresh the red packet badge before this, so the box is asked for its count
    // after the change. Without a box the dot is simply cleared.
    if (!box || box->getBadgeButtonCount() == 0)
        context()->setFeatureBoxDot(false);
}

// The packet's id comes from the server; it goes into the frame through the JSON writer, so no id
// can break the frame or add members to it.
bool RoomRedPackets::sendWinTheRedPaperMsg(const QString& redPaperId)
{
    // True says only that the request went out. Won or missed is decided in
    // onReceiveRedPaperMsgMsgTag when the answer arrives.
    return sendMsg(
        RoomFrameWriter(kMsgRedPaperGrab).add("modType", RoomModType::kRedPaper).add("redPaperId", redPaperId).text());
}

bool RoomRedPackets::sendGetRedPaperDetailMsg(const QString& redPaperId)
{
    return sendMsg(RoomFrameWriter(kMsgRedPaperDetail)
                       .add("modType", RoomModType::kRedPaper)
                       .add("redPaperId", redPaperId)
                       .text());
}

bool RoomRedPackets::sendGetRedPaperGiftListMsg()
{
    return sendMsg(RoomFrameWriter(kMsgRedPaperSend).add("modType", RoomModType::kRedPaper).text());
}

bool RoomRedPackets::sendDeliverRedPaperMsgGiftCountRedPaperCountDelay(int giftId, int giftCount, int redPaperCount,
                                                                       int delayMinutes)
{
    // Uses the tag under which new packets also arrive; nothing is added to the list here, only
    // when such a frame comes in.
    RoomFrameWriter frame(kMsgRedPaperFresh);
    frame.add("modType", RoomModType::kRedPaper)
        .add("giftId", giftId)
        .add("giftCount", giftCount)
        .add("redCount", redPaperCount);
    if (delayMinutes != 0)
        frame.add("delayTime", delayMinutes);
    return sendMsg(frame.text());
}

void RoomRedPackets::appearNextFreshRedPaperAllRedPapers(double giveTimeMs, const std::shared_ptr<RedPaperList>& list)
{
    if (!list)
        return;
    // The bound shrinks to the best time found so far, so the list's order does not matter. From
    // 1000 the bound starts at 2000: fresh packets at 1500, 1200 and 2500 lower it to 1500 and
    // then 1200, the third is out of range, and 1200 is shown. A time of 0 gives an empty range
    // and opens nothing.
    double bound = giveTimeMs * 2;
    RedPaperEntry next;
    for (const RedPaperEntry& entry : *list) {
        if (redPaperStatus(*entry) != kRedPaperFresh)
            continue;
        const double time = jsonDouble(entry->value(RedPaperKey::kGiveTime));
        // Both comparisons are strict: the packet given at giveTimeMs itself is not picked again,
        // and of two with equal times the earlier in the list stays.
        if (time > giveTimeMs && time < bound) {
            bound = time;
            next = entry;
        }
    }
    if (next)
        showPopup(next, list);
}

// --- Sunshine ---------------------------------------------------------------------------------------

void RoomRedPackets::buildSunShineViews()
{
    // The host sees the count; a viewer of a normal room also sends; an HD-mode room has neither.
    RoomContext& room = *context();
    QWidget* bottomPanel = room.slot(RoomContext::Slot::BottomBar);
    QWidget* stage = room.slot(RoomContext::Slot::Stage);
    // The mode is checked for viewers only; in the user's own room the HUD is built whatever the
    // mode. A missing panel or stage means no sunshine views at all.
    if (!bottomPanel || !stage || (!room.isOwnRoom() && room.roomMode() >= 1))
        return;
    if (!room.isOwnRoom()) {
        // The sun sits in the bottom panel's row, before the send button.
        auto* sun = new JySunShineBtn(kSunShineBtnFrame, this);
        addSubview(bottomPanel, sun);
        sunShineBtn_ = sun;
        // Announced after the sun is in the panel and stored, so listeners can already find it
        // through sunShineBtn().
        room.events().bar.barRowButtonAdded.post(sun);
    }
    auto* hud = new JySunShineHUD(kSunShineHUDFrame, room.slot(RoomContext::Slot::Overlay), this);
    addSubview(stage, hud);
    sunShineHUD_ = hud;
}

void RoomRedPackets::onReceiveSunShineNumber(const QVariantMap& frame)
{
    auto* button = qobject_cast<JySunShineBtn*>(sunShineBtn_.data());
    auto* hud = qobject_cast<JySunShineHUD*>(sunShineHUD_.data());
    if (!button || !hud)
        return;
    // The keys are optional: a frame without one of them leaves the earlier value standing.
    if (frame.contains(QStringLiteral("max")))
        button->setMaxNumber(jsonInt(frame.value(QStringLiteral("max"))));
    if (frame.contains(QStringLiteral("interval")))
        button->setInterval(jsonInt(frame.value(QStringLiteral("interval"))));
    if (frame.contains(QStringLiteral("actor")))
        hud->setNumber(jsonInt(frame.value(QStringLiteral("actor"))));
    if (frame.contains(QStringLiteral("self")) && context()->currentUser())
        button->setNumber(jsonInt(frame.value(QStringLiteral("self"))));
}

void RoomRedPackets::onReceiveSendSunAndMysId(const QVariantMap& frame, int mysId)
{
    const int giver = jsonInt(frame.value(QStringLiteral("userId")));
    const std::shared_ptr<MeInfo> me = context()->currentUser();
    // The giver is the user if either identity matches, and an id of 0 never matches. With no
    // current user, mysId 42 and giver 42 still count as own.
    const bool own = (me && me->userId != 0 && giver == me->userId) || (mysId != 0 && giver == mysId);
    auto* button = qobject_cast<JySunShineBtn*>(sunShineBtn_.data());
    // Only the user's own sunshine goes to the HUD, and only while both views exist. The chat
    // lines below are added for other givers too.
    if (own && button)
        if (auto* hud = qobject_cast<JySunShineHUD*>(sunShineHUD_.data()))
            hud->didSendSunShineAndCount(button, jsonInt(frame.value(QStringLiteral("count"))));
    RoomChatLines* chat = context()->chatLines();
    if (!chat)
        return;
    chat->addSunShineMessage(frame);
    // Read as 64 bits, and the award line follows the sunshine line only for a non-zero amount.
    if (jsonInt64(frame.value(QStringLiteral("money"))) != 0)
        chat->addSunShineAwardMessage(frame);
}

bool RoomRedPackets::sendIncreaseSunShine()
{
    return sendMsg(RoomFrameWriter(kMsgSunShineIncrease).text());
}

void RoomRedPackets::onSunShineBtn()
{
    if (!isUserLogined())
        return;
    auto* button = qobject_cast<JySunShineBtn*>(sunShineBtn_.data());
    auto* hud = qobject_cast<JySunShineHUD*>(sunShineHUD_.data());
    if (!button)
        return;
    // With nothing to give, the tap is answered by a toast and no frame goes out.
    if (button->number() <= 0) {
        showToastView(localizedString(QStringLiteral("阳光正在积累中...")));
        return;
    }
    // A tap during the HUD's animation is dropped silently; without a HUD there is nothing to wait
    // for and the frame is sent. The button's count is not touched here, as the result comes back
    // through onReceiveSendSunAndMysId.
    if (!hud || !hud->isAnimating())
        sendMsg(RoomFrameWriter(kMsgSunShineSend).text());
}
