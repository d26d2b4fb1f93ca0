// Sunshine, the room's red packets, lucky stars and lucky bags.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/JyControllers.h"
#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/JySunShineBtn.h"
#include "Luvo/JySunShineHUD.h"
#include "Luvo/LuckyBagAppearButton.h"
#include "Luvo/LuvoEntryPoints.h"
#include "Luvo/LuvoRedPaperListViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RedPaperAppearView.h"
#include "Luvo/RoomChannel/RoomFrameWriter.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomFrameHandlers.h"
#include "Luvo/UILuckyStarCell.h"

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

// Turns the room's frames for red packets, sunshine, lucky stars and lucky bags into changes of
// state and views, and turns taps into frames sent through sendMsg. Red packet frames come in by
// module type and are split by tag in one switch; sunshine and star frames are registered tag by
// tag. Packet entries are shared pointers in redPaperList_, so a status written into one is seen
// by every holder of that entry. Star records stay in luckyStarRecord_, which feeds a column of
// cells while the navigation bar is visible and a single cell otherwise. A change to the packet
// list is followed by a new badge count and a notification.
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
constexpr int kMsgLuckyBagClaim = 10010272;
// The star rows and the bottom row sit this far below the stage's top.
constexpr qreal kLuckyStarTop = 44;
constexpr qint64 kLuckyStarRefreshMs = 5000;
// The two tags mark the buttons and also tell onShowHideLuckyStarIntroduce which view to look in,
// so they must differ from each other.
constexpr int kTopIntroduceTag = 1234698;
constexpr int kBottomIntroduceTag = 12345698;
const QRectF kSunShineBtnFrame(228, 7, 30, 30);
const QRectF kSunShineHUDFrame(230, 50, 80, 24);
// Finished entries beyond this many are dropped from the end of the list.
constexpr int kRedPaperListKeep = 30;

} // namespace

void VideoChatViewController::registerRedPaperHandlers()
{
    RoomFrameDispatcher& frames = channel().dispatcher();
    // The whole module goes to one handler, so a new red packet tag needs a case in its switch,
    // not another registration here.
    frames.onModType(this, RoomModType::kRedPaper,
                     [this](int tag, const QVariantMap& frame) { onReceiveRedPaperMsgMsgTag(frame, tag); });
    frames.onTag(this, kMsgSunShineNumber, [this](int, const QVariantMap& frame) { onReceiveSunShineNumber(frame); });
    // myMysId is read when the frame arrives, not at registration, so a later change of the id is
    // picked up.
    frames.onTag(this, kMsgSunShineSend,
                 [this](int, const QVariantMap& frame) { onReceiveSendSunAndMysId(frame, frameHandlers()->myMysId); });
    // The award (10010272) stays with the room's gift handlers, which close the bag through
    // luckyBagDisappear.
    frames.onTag(this, kMsgLuckyStarProgress,
                 [this](int, const QVariantMap& frame) { onReceiveLuckyStarProgress(frame); });
    frames.onTag(this, kMsgLuckyBag, [this](int, const QVariantMap& frame) { onReceiveLuckyStarPrompt(frame); });
}

void VideoChatViewController::onRedPaperBtnClicked()
{
    if (!isUserLogined() || !navigationController())
        return;
    // The list may be opened before a red packet frame has come. Creating it here gives the page
    // the same object that later frames fill, since the receiver only makes a list when there is
    // none.
    if (!redPaperList_)
        redPaperList_ = std::make_shared<RedPaperList>();
    navigationController()->pushViewController(new LuvoRedPaperListViewController(redPaperList_), true);
}

// --- Red packets ------------------------------------------------------------------------------------

void VideoChatViewController::onReceiveRedPaperMsgMsgTag(const QVariantMap& frame, int msgTag)
{
    // The handlers called below use redPaperList_ without a null check, so it has to exist before
    // the switch.
    if (!redPaperList_)
        redPaperList_ = std::make_shared<RedPaperList>();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    switch (msgTag) {
    case kMsgRedPaperSend: center.post(QString::fromLatin1(kRedPaperNotification), frame); break;
    case kMsgRedPaperFresh: onFreshRedPaperArrival(frame); break;
    // A grab result has three outcomes. Without dUserId the packet is missed, with a toast; with
    // our own id it is won; with another user's id only a chat line is added and the entry keeps
    // its status.
    case kMsgRedPaperGrab: {
        const RedPaperEntry entry = searchRedPaper(frame.value(RedPaperKey::kId).toString());
        // A result for a packet that is not in the list is dropped whole, chat line included.
        if (!entry)
            break;
        if (!frame.contains(QStringLiteral("dUserId"))) {
            onRedPaperMissedMsgDicToastOnMissed(entry, frame, true);
            break;
        }
        const std::shared_ptr<MeInfo> me = appDelegate() ? appDelegate()->userDetailInfo() : nullptr;
        // A user id of 0 is ruled out first, so a frame whose dUserId reads as 0 can't pass for
        // our win.
        if (me && me->userId != 0 && jsonInt(frame.value(QStringLiteral("dUserId"))) == me->userId)
            onRedPaperHaveGotMsgDic(entry, frame);
        else if (webViewMgr_)
            webViewMgr_->addRedPaperResultMessage(frame);
        break;
    }
    case kMsgRedPaperList: {
        const QVariantList records = frame.value(QStringLiteral("redList")).toList();
        // An empty list posts no notification, so observers hear nothing about it.
        if (!records.isEmpty())
            onRedPaperListArrivalMsgDic(records, frame);
        break;
    }
    case kMsgRedPaperDetail: {
        // A detail frame that names receivers turns a still grabbable entry into a missed one,
        // without a toast. An entry that is already settled keeps its status. The missed
        // notification goes out before the detail frame itself is posted below.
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

// Stores a newly announced packet and shows it. The list and the popup get the same shared entry,
// so a status set later by a grab result reaches both. Expects redPaperList_ to exist, which the
// receiving switch ensures.
void VideoChatViewController::onFreshRedPaperArrival(const QVariantMap& frame)
{
    auto entry = std::make_shared<QVariantMap>(frame);
    entry->insert(RedPaperKey::kStatus, kRedPaperFresh);
    // These two members only route the frame, so they are taken out of the stored copy. The frame
    // itself keeps them for the notification at the end.
    entry->remove(QStringLiteral("MsgTag"));
    entry->remove(QStringLiteral("modType"));
    redPaperList_->prepend(entry);
    // Trimming works from the back and stops at the first entry that can still be grabbed. With 32
    // entries whose last two are finished, 30 remain; if the last one is still grabbable, all 32
    // stay.
    while (redPaperList_->size() > kRedPaperListKeep && !isRedPaperGrabbable(*redPaperList_->last()))
        redPaperList_->removeLast();
    updateRedPaperBadge();
    if (webViewMgr_)
        webViewMgr_->addFreshRedPaperMessageIcon(
            frame, Bundle::pathForResource(QStringLiteral("redPaper_icon_in_public_chat@2x"), QStringLiteral("png")));
    // One popup at a time: while an entry in the list holds a popup, a new packet is only listed.
    // appearNextFreshRedPaperAllRedPapers can raise it later.
    if (!anyRedPaperAppears()) {
        auto* popup = new RedPaperAppearView;
        popup->appearInParentVideoChatViewControllerRedPaperInfoAddRedPapers(view(), this, entry, redPaperList_);
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification), frame);
}

void VideoChatViewController::onRedPaperListArrivalMsgDic(const QVariantList& records, const QVariantMap& frame)
{
    for (const QVariant& record : records) {
        auto entry = std::make_shared<QVariantMap>(record.toMap());
        // Packets from a list frame get a status of their own. The search for the next popup takes
        // only kRedPaperFresh, so it passes over these.
        entry->insert(RedPaperKey::kStatus, kRedPaperListed);
        redPaperList_->append(entry);
    }
    updateRedPaperBadge();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification), frame);
}

// Settles a won packet by writing status and prize into the shared entry. The entry is changed
// before the sort, the badge and the popup, so all three work with the new state.
void VideoChatViewController::onRedPaperHaveGotMsgDic(const RedPaperEntry& entry, const QVariantMap& frame)
{
    entry->insert(RedPaperKey::kStatus, kRedPaperGot);
    // The prize is taken from the result frame. A member absent there is stored as an invalid
    // value and replaces what the entry had.
    for (const QString& key : {RedPaperKey::kGiftCount, RedPaperKey::kUnit, RedPaperKey::kGiftName})
        entry->insert(key, frame.value(key));
    sortRedPaperList(*redPaperList_);
    updateRedPaperBadge();
    if (auto* popup = qobject_cast<RedPaperAppearView*>(redPaperAppearViewOf(*entry)))
        popup->didWin();
    // Observers get a copy with the frame's tag added, which leaves the stored entry free of it.
    QVariantMap note = *entry;
    note.insert(QStringLiteral("MsgTag"), frame.value(QStringLiteral("MsgTag")));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification), note);
    if (webViewMgr_)
        webViewMgr_->addRedPaperResultMessage(frame);
    sendMsg(RoomFrameWriter(kMsgStoreGiftList).text());
}

// Settles a missed packet, either after a grab that brought nothing or after a detail frame. The
// toast flag is passed on in the notification; no toast is shown from here.
void VideoChatViewController::onRedPaperMissedMsgDicToastOnMissed(const RedPaperEntry& entry, const QVariantMap&,
                                                                  bool toast)
{
    entry->insert(RedPaperKey::kStatus, kRedPaperMissed);
    auto* popup = qobject_cast<RedPaperAppearView*>(redPaperAppearViewOf(*entry));
    sortRedPaperList(*redPaperList_);
    if (popup)
        popup->didNotWin();
    updateRedPaperBadge();
    // The note carries the grab tag even when a detail frame led here, so observers handle both as
    // a grab result and tell them apart by the toast flag. It holds no packet id.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRedPaperNotification),
                                             {{QStringLiteral("MsgTag"), kMsgRedPaperGrab},
                                              {RedPaperKey::kStatus, kRedPaperMissed},
                                              {RedPaperKey::kToastOnMissed, toast}});
}

// Scans from the front, so if two entries share an id the one nearer the front is returned. The
// result is the shared entry itself, and writing to it changes the list's data. Null means no list
// or no match.
RedPaperEntry VideoChatViewController::searchRedPaper(const QString& redPaperId) const
{
    if (!redPaperList_)
        return nullptr;
    for (const RedPaperEntry& entry : *redPaperList_)
        if (entry->value(RedPaperKey::kId).toString() == redPaperId)
            return entry;
    return nullptr;
}

bool VideoChatViewController::anyRedPaperAppears() const
{
    if (!redPaperList_)
        return false;
    // The presence of the key counts, whatever its value, so taking a popup down has to remove the
    // key and not just clear it.
    return std::any_of(redPaperList_->begin(), redPaperList_->end(),
                       [](const RedPaperEntry& entry) { return entry->contains(RedPaperKey::kAppearView); });
}

int VideoChatViewController::howManyFreshRedPaper() const
{
    if (!redPaperList_)
        return 0;
    return int(std::count_if(redPaperList_->begin(), redPaperList_->end(),
                             [](const RedPaperEntry& entry) { return isRedPaperGrabbable(*entry); }));
}

// Counts the list anew each time instead of stepping a number, so it has to be called after any
// change to the entries or their status.
void VideoChatViewController::updateRedPaperBadge()
{
    if (redPaperBtn_)
        redPaperBtn_->setBadge(howManyFreshRedPaper());
}

// The packet's id comes from the server; it goes into the frame through the JSON writer, so no id
// can break the frame or add members to it.
bool VideoChatViewController::sendWinTheRedPaperMsg(const QString& redPaperId)
{
    return sendMsg(
        RoomFrameWriter(kMsgRedPaperGrab).add("modType", RoomModType::kRedPaper).add("redPaperId", redPaperId).text());
}

// The answer comes back under the same tag, where the receiving switch may mark the packet as
// missed before it posts the frame.
bool VideoChatViewController::sendGetRedPaperDetailMsg(const QString& redPaperId)
{
    return sendMsg(RoomFrameWriter(kMsgRedPaperDetail)
                       .add("modType", RoomModType::kRedPaper)
                       .add("redPaperId", redPaperId)
                       .text());
}

// Sent with no more than the module type, this tag is a request; the answer under the same tag is
// passed on to observers unchanged.
bool VideoChatViewController::sendGetRedPaperGiftListMsg()
{
    return sendMsg(RoomFrameWriter(kMsgRedPaperSend).add("modType", RoomModType::kRedPaper).text());
}

bool VideoChatViewController::sendDeliverRedPaperMsgGiftCountRedPaperCountDelay(int giftId, int giftCount,
                                                                                int redPaperCount, int delayMinutes)
{
    RoomFrameWriter frame(kMsgRedPaperFresh);
    frame.add("modType", RoomModType::kRedPaper)
        .add("giftId", giftId)
        .add("giftCount", giftCount)
        .add("redCount", redPaperCount);
    // A packet without delay is sent with no delayTime member at all, not with a zero.
    if (delayMinutes != 0)
        frame.add("delayTime", delayMinutes);
    return sendMsg(frame.text());
}

// Raises the popup for the fresh packet that follows the given time most closely. Does nothing if
// there is no list or no such packet.
void VideoChatViewController::appearNextFreshRedPaperAllRedPapers(double giveTimeMs,
                                                                  const std::shared_ptr<RedPaperList>& list)
{
    if (!list)
        return;
    // The bound starts at twice the given time and shrinks to the best match so far. From 1000
    // with packets at 900, 1300 and 1100, it goes from 2000 to 1300 to 1100, and 1100 is shown. A
    // packet at 2500 would be out of range, and a given time of 0 finds nothing.
    double bound = giveTimeMs * 2;
    RedPaperEntry next;
    for (const RedPaperEntry& entry : *list) {
        if (redPaperStatus(*entry) != kRedPaperFresh)
            continue;
        const double time = jsonDouble(entry->value(RedPaperKey::kGiveTime));
        // The lower test is strict, so the packet whose time was passed in is not found again;
        // neither is another with exactly that time.
        if (time > giveTimeMs && time < bound) {
            bound = time;
            next = entry;
        }
    }
    if (!next)
        return;
    auto* popup = new RedPaperAppearView;
    popup->appearInParentVideoChatViewControllerRedPaperInfoAddRedPapers(view(), this, next, list);
}

// --- Sunshine ---------------------------------------------------------------------------------------

void VideoChatViewController::buildSunShineViews()
{
    // The host sees the count; a viewer of a normal room also sends; an HD-mode room has neither.
    if (!bottomPanel_ || !stageView_ || (!isOwnRoom() && roomMode() >= 1))
        return;
    if (!isOwnRoom()) {
        // The sun sits in the bottom panel's row, before the send button.
        auto* sun = new JySunShineBtn(kSunShineBtnFrame, this);
        addSubview(bottomPanel_, sun);
        sunShineBtn_ = sun;
    }
    auto* hud = new JySunShineHUD(kSunShineHUDFrame, view(), this);
    addSubview(stageView_, hud);
    sunShineHUD_ = hud;
}

void VideoChatViewController::onReceiveSunShineNumber(const QVariantMap& frame)
{
    auto* button = qobject_cast<JySunShineBtn*>(sunShineBtn_.data());
    auto* hud = qobject_cast<JySunShineHUD*>(sunShineHUD_.data());
    if (!button || !hud)
        return;
    // The members are optional: one that is absent leaves its value on screen as it was, so a
    // frame may update a single number.
    if (frame.contains(QStringLiteral("max")))
        button->setMaxNumber(jsonInt(frame.value(QStringLiteral("max"))));
    if (frame.contains(QStringLiteral("interval")))
        button->setInterval(jsonInt(frame.value(QStringLiteral("interval"))));
    if (frame.contains(QStringLiteral("actor")))
        hud->setNumber(jsonInt(frame.value(QStringLiteral("actor"))));
    // The user's own count is applied only while logged in; the count for the HUD above has no
    // such condition.
    if (frame.contains(QStringLiteral("self")) && appDelegate() && appDelegate()->isUserLogined())
        button->setNumber(jsonInt(frame.value(QStringLiteral("self"))));
}

// Reports a gift of sunshine, whoever gave it. A chat line is added for every giver, while the HUD
// reacts only to our own.
void VideoChatViewController::onReceiveSendSunAndMysId(const QVariantMap& frame, int mysId)
{
    const int giver = jsonInt(frame.value(QStringLiteral("userId")));
    const std::shared_ptr<MeInfo> me = appDelegate() ? appDelegate()->userDetailInfo() : nullptr;
    // The giver is ours if it matches either the account's id or mysId. Both are skipped when 0,
    // so a giver that reads as 0 matches neither.
    const bool own = (me && me->userId != 0 && giver == me->userId) || (mysId != 0 && giver == mysId);
    auto* button = qobject_cast<JySunShineBtn*>(sunShineBtn_.data());
    if (own && button)
        if (auto* hud = qobject_cast<JySunShineHUD*>(sunShineHUD_.data()))
            hud->didSendSunShineAndCount(button, jsonInt(frame.value(QStringLiteral("count"))));
    if (!webViewMgr_)
        return;
    webViewMgr_->addSunShineMessage(frame);
    // The award line comes after the gift line, and only if the frame carries a non-zero amount.
    if (jsonInt64(frame.value(QStringLiteral("money"))) != 0)
        webViewMgr_->addSunShineAwardMessage(frame);
}

bool VideoChatViewController::sendIncreaseSunShine()
{
    return sendMsg(RoomFrameWriter(kMsgSunShineIncrease).text());
}

// Sends one request per tap and changes no count itself. The HUD reacts only when the server's
// frame reaches onReceiveSendSunAndMysId.
void VideoChatViewController::onSunShineBtn()
{
    if (!isUserLogined())
        return;
    auto* button = qobject_cast<JySunShineBtn*>(sunShineBtn_.data());
    auto* hud = qobject_cast<JySunShineHUD*>(sunShineHUD_.data());
    if (!button)
        return;
    if (button->number() <= 0) {
        showToastView(localizedString(QStringLiteral("阳光正在积累中...")));
        return;
    }
    // While the HUD is still animating, taps are dropped without a message, which keeps quick
    // tapping from sending a request each time.
    if (!hud || !hud->isAnimating())
        sendMsg(RoomFrameWriter(kMsgSunShineSend).text());
}

// --- Lucky stars ------------------------------------------------------------------------------------

void VideoChatViewController::getLuckyStarProgress()
{
    sendMsg(RoomFrameWriter(kMsgLuckyStarProgress).add("modType", RoomModType::kLuckyStar).text());
}

// Assigning a new timer ends the one before it. The callers start it only when there is none, so a
// running interval isn't begun again.
void VideoChatViewController::startLuckyStarTimer()
{
    timerRefreshLuckyStarProgress_ =
        std::make_unique<Timer>(kLuckyStarRefreshMs, true, this, [this] { onTimerLuckyStar(); });
}

// Merges the records first and draws from the merged list, so a frame that holds only some of the
// stars still leaves the others on screen.
void VideoChatViewController::onReceiveLuckyStarProgress(const QVariantMap& frame)
{
    const QVariantList list = frame.value(QStringLiteral("list")).toList();
    if (list.isEmpty())
        return;
    for (const QVariant& record : list)
        addLuckyStarRecord(record.toMap());
    if (navBarVisiable()) {
        // The create call returns a view only when it built one. A mere refresh returns null, so
        // the timer is looked at only after a build.
        if (createLuckyStarTopViewInfoSuperView(kLuckyStarTop, luckyStarRecord_, stageView_) &&
            !timerRefreshLuckyStarProgress_)
            startLuckyStarTimer();
        return;
    }
    const QVariantMap top = topLuckyStarProgress();
    // The single cell shows the star closest to its goal, and goes away once none is close enough.
    if (!top.isEmpty())
        createLuckyStarBottomViewInfoSuperView(kLuckyStarTop, top, stageView_);
    else
        destroyLuckyStarBottomView();
}

// Keeps the records in ascending order of position, with one record per id. The order matters
// because the column draws its rows from this list as it stands.
void VideoChatViewController::addLuckyStarRecord(const QVariantMap& record)
{
    const auto id = [](const QVariant& r) { return jsonInt(r.toMap().value(QStringLiteral("id"))); };
    const auto position = [](const QVariant& r) { return jsonInt(r.toMap().value(QStringLiteral("position"))); };
    for (QVariant& kept : luckyStarRecord_) {
        if (id(kept) == id(record)) {
            // A known id is replaced where it stands, so a changed position does not move it.
            kept = record;
            return;
        }
    }
    const int at = position(record);
    if (luckyStarRecord_.isEmpty() || at >= position(luckyStarRecord_.last())) {
        luckyStarRecord_.append(record);
        return;
    }
    if (at <= position(luckyStarRecord_.first())) {
        luckyStarRecord_.prepend(record);
        return;
    }
    // By now the position lies strictly between the first and the last. With 1, 3 and 5 kept, a 4
    // fits between the second and third and goes in at index 2. A 3 would go in before the 3
    // already there.
    for (int i = 0; i + 1 < luckyStarRecord_.size(); ++i) {
        if (position(luckyStarRecord_[i]) <= at && position(luckyStarRecord_[i + 1]) >= at) {
            luckyStarRecord_.insert(i + 1, record);
            return;
        }
    }
}

// Gives the share of the current cycle that is done, counted from where the last goal ended. With
// lastGoal 100, goal 200 and current 180 it is 80 / 100, or 0.8. The result is not clamped: it
// passes 1 when current is above the goal, and is negative when current is below lastGoal.
float VideoChatViewController::calcLuckyStarProgress(const QVariantMap& record)
{
    const int last = jsonInt(record.value(QStringLiteral("lastGoal")));
    const int goal = jsonInt(record.value(QStringLiteral("goal")));
    const int current = jsonInt(record.value(QStringLiteral("current")));
    // A goal no higher than where the cycle started is taken as reached, not divided by.
    if (goal <= last)
        return 1.0f;
    return float(double(current - last) / double(goal - last));
}

QVariantMap VideoChatViewController::topLuckyStarProgress() const
{
    QVariantMap best;
    float bestProgress = 0;
    for (const QVariant& value : luckyStarRecord_) {
        const QVariantMap record = value.toMap();
        // A first-cycle star whose winner is already named, or a star that ended for the day.
        const QVariant winner = record.value(QStringLiteral("nickName"));
        if (!record.contains(QStringLiteral("lastGoal")) && winner.isValid() && !winner.isNull())
            continue;
        if (record.contains(QStringLiteral("finishFlag")))
            continue;
        const float progress = calcLuckyStarProgress(record);
        // The test is strict and starts from 0, so a star with no progress is never picked, and of
        // two equal ones the earlier in the list stays.
        if (progress > bestProgress) {
            bestProgress = progress;
            best = record;
        }
    }
    // Only a star at 80 percent or more qualifies. A best of 0.79 gives an empty map, which
    // callers take as a sign to remove the bottom cell.
    return bestProgress >= 0.8f ? best : QVariantMap();
}

// Refreshes the star column in place if it still fits the records, and otherwise rebuilds it.
// Returns the new column after a build; null means a refresh or nothing to draw, not a failure.
UILuckyStarTopView* VideoChatViewController::createLuckyStarTopViewInfoSuperView(qreal y, const QVariantList& records,
                                                                                 QWidget* parent)
{
    if (records.isEmpty() || !parent)
        return nullptr;
    // The column holds one cell per record plus the overlay, so three records mean four subviews.
    // Any other count means the number of stars has changed and the column is built again.
    if (luckyStarTopView_ && subviews(luckyStarTopView_).size() == records.size() + 1) {
        const QList<UILuckyStarCell*> cells = luckyStarTopView_->cells();
        for (int i = 0; i < cells.size() && i < records.size(); ++i)
            cells[i]->updateIsLuckyUserVisiable(records[i].toMap(), luckyStarTopView_->isLuckyUserVisiable());
        return nullptr;
    }
    destroyLuckyStarTopView();
    auto* top = new UILuckyStarTopView;
    QRectF last;
    for (int i = 0; i < records.size(); ++i) {
        auto* cell = new UILuckyStarCell;
        cell->initializeIsLuckyUserVisiable(records[i].toMap(), top->isLuckyUserVisiable());
        QRectF frame = viewFrame(cell);
        // Rows are stacked by their own height. With y at 44 and cells 40 high, three rows start
        // at 44, 84 and 124, and the column ends at 164.
        frame.moveTop(y + i * frame.height());
        setViewFrame(cell, frame);
        addSubview(top, cell);
        last = frame;
    }
    // The column starts at the top of its parent and takes in the gap above the first row, since
    // the offset is already in the cells' frames.
    const QRectF frame(0, 0, last.width(), last.bottom());
    setViewFrame(top, frame);
    auto* overlay = new View(frame);
    setViewTag(overlay, UILuckyStarTopView::kOverlayTag);
    // This button covers all the rows, so a tap on any star shows or hides the introduction.
    auto* clear = new Button(frame, overlay);
    setViewTag(clear, kTopIntroduceTag);
    clear->addTarget(this, [this](Button*) { onShowHideLuckyStarIntroduce(kTopIntroduceTag); });
    auto* introduce = new Button(QRectF(frame.x() + frame.width() + 10, 50, 159, 34), overlay);
    introduce->setObjectName(QStringLiteral("luckyStarIntroduce"));
    setViewTag(introduce, kTopIntroduceTag);
    introduce->setBackgroundImageForState(Image::imageNamed(QStringLiteral("luckyStarDetailBG.png")));
    setViewBackgroundColor(introduce, QColor(0, 0, 0, 150));
    introduce->setTitleForState(localizedString(QStringLiteral("幸运星介绍")));
    QFont font = introduce->font();
    font.setPixelSize(10);
    introduce->setTitleFont(font);
    introduce->setTitleEdgeInsets(EdgeInsets{0, 7, 0, 0});
    setViewHidden(introduce, true);
    // The overlay has to be added after the cells, and the introduction has to be its last child:
    // the show and hide code finds both by taking the last subview.
    addSubview(top, overlay);
    addSubview(parent, top);
    luckyStarTopView_ = top;
    return top;
}

void VideoChatViewController::destroyLuckyStarTopView()
{
    if (luckyStarTopView_)
        removeFromSuperview(luckyStarTopView_);
    // With the pointer cleared, the next create call builds a new column instead of refreshing one
    // that has left the stage.
    luckyStarTopView_ = nullptr;
}

// Shows one star in a single cell, which is built on first use and only updated after that. An
// empty record leaves a cell already there as it is; removing it is up to the caller.
void VideoChatViewController::createLuckyStarBottomViewInfoSuperView(qreal y, const QVariantMap& record,
                                                                     QWidget* parent)
{
    if (record.isEmpty() || !parent)
        return;
    bool reached = false;
    if (luckyStarBottomView_) {
        reached = luckyStarBottomView_->updateIsLuckyUserVisiable(record, false);
    } else {
        auto* cell = new UILuckyStarCell;
        cell->setObjectName(QStringLiteral("luckyStarBottomView"));
        reached = cell->initializeIsLuckyUserVisiable(record, false);
        QRectF frame = viewFrame(cell);
        frame.moveTop(y);
        setViewFrame(cell, frame);
        cell->hideLuckyUser();
        auto* clear = new Button(QRectF(QPointF(0, 0), frame.size()), cell);
        setViewTag(clear, kBottomIntroduceTag);
        clear->addTarget(this, [this](Button*) { onShowHideLuckyStarIntroduce(kBottomIntroduceTag); });
        // Made after the covering button so that it is the cell's last subview, which is how the
        // show and hide code finds it.
        auto* introduce = new Button(QRectF(frame.width() + 10, 7, 159, 34), cell);
        introduce->setObjectName(QStringLiteral("luckyStarNearlyThere"));
        setViewTag(introduce, kBottomIntroduceTag);
        // The conversion needs a loaded image; without one the button keeps just its background
        // color and title.
        if (ImagePtr background = Image::imageNamed(QStringLiteral("luckyStarDetailBG.png")))
            introduce->setBackgroundImageForState(ImageTools::convertToGrayscale(*background));
        setViewBackgroundColor(introduce, QColor(90, 90, 90, 170));
        introduce->setTitleForState(localizedString(QStringLiteral("还差这么一点")));
        QFont font = introduce->font();
        font.setPixelSize(10);
        introduce->setTitleFont(font);
        introduce->setTitleEdgeInsets(EdgeInsets{0, 7, 0, 0});
        setViewHidden(introduce, true);
        // The hint lies 10 to the right of the cell's edge, so clipping to the cell would cut it
        // off.
        setClipsToBounds(cell, false);
        addSubview(parent, cell);
        luckyStarBottomView_ = cell;
    }
    // The hint opens by itself once. The flag is kept apart from the cell, so a cell built later
    // starts with the hint hidden and a tap opens it. luckyStarBottomView_ must be set by now, as
    // the toggle looks the hint up through it.
    if (!reached && !bIsBottomViewIntroduceShown_) {
        bIsBottomViewIntroduceShown_ = true;
        onShowHideLuckyStarIntroduce(kBottomIntroduceTag);
    }
}

void VideoChatViewController::destroyLuckyStarBottomView()
{
    if (luckyStarBottomView_)
        removeFromSuperview(luckyStarBottomView_);
    luckyStarBottomView_ = nullptr;
}

// Switches between the column and the single cell to match the navigation bar, and removes the
// other form first so that both are never up together.
void VideoChatViewController::showHideLuckyStar()
{
    if (navBarVisiable()) {
        destroyLuckyStarBottomView();
        if (!luckyStarRecord_.isEmpty() &&
            createLuckyStarTopViewInfoSuperView(kLuckyStarTop, luckyStarRecord_, stageView_) &&
            !timerRefreshLuckyStarProgress_)
            startLuckyStarTimer();
        // The column is drawn from the kept records at once, and the answer to this request then
        // brings it up to date.
        getLuckyStarProgress();
        return;
    }
    destroyLuckyStarTopView();
    // Polling is only for the column; without this reset the timer would go on sending requests
    // while the bar is hidden.
    timerRefreshLuckyStarProgress_.reset();
    const QVariantMap top = topLuckyStarProgress();
    if (!top.isEmpty())
        createLuckyStarBottomViewInfoSuperView(kLuckyStarTop, top, stageView_);
    else
        destroyLuckyStarBottomView();
}

void VideoChatViewController::onTimerLuckyStar()
{
    // The column moves on locally first, as the server's answer to the request below comes later.
    if (luckyStarTopView_)
        luckyStarTopView_->updateProgressInSeconds();
    getLuckyStarProgress();
}

void VideoChatViewController::onShowHideLuckyStarIntroduce(int senderTag)
{
    QWidget* holder = nullptr;
    // The column keeps its introduction one level down, in the overlay that is its last subview,
    // while the bottom cell holds its hint directly. For an empty list the index is -1, and
    // value() then gives null, which ends the call below.
    if (senderTag == kTopIntroduceTag && luckyStarTopView_)
        holder = subviews(luckyStarTopView_).value(subviews(luckyStarTopView_).size() - 1);
    else if (senderTag == kBottomIntroduceTag)
        holder = luckyStarBottomView_;
    if (!holder)
        return;
    if (QWidget* introduce = subviews(holder).value(subviews(holder).size() - 1))
        setViewHidden(introduce, !isViewHidden(introduce));
}

// --- Lucky bag --------------------------------------------------------------------------------------

void VideoChatViewController::onReceiveLuckyStarPrompt(const QVariantMap& frame)
{
    auto* bag = new LuckyBagAppearButton;
    bag->appearInParentVideoChatViewControllerLuckyStarID(view(), this, jsonInt(frame.value(QStringLiteral("id"))));
}

bool VideoChatViewController::sendWinLuckyBag(int luckyStarId)
{
    return sendMsg(
        RoomFrameWriter(kMsgLuckyBagClaim).add("modType", RoomModType::kLuckyStar).add("id", luckyStarId).text());
}

void VideoChatViewController::luckyBagDisappear(int luckyStarId)
{
    // The id has to match, so a result for an earlier star can't close the bag of another one.
    if (auto* bag = qobject_cast<LuckyBagAppearButton*>(lbab_.data()); bag && bag->luckyStarID() == luckyStarId)
        bag->disappear(true);
}
