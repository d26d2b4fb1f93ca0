/*
 * Connects the room's gift messages with the gift panel, the animation player and the chat lines.
 * Frames arrive through the handlers registered in didAttach(), which update the room state, post
 * events for the chat and queue animations; the panel's requests go the other way, through the
 * bridge to the context. The panel is made on first need, so count, recipient and balance are kept
 * here and handed to it then. Most handlers use context() untested and therefore rely on the
 * feature being attached.
 */
#include "Luvo/RoomGifts/RoomGifts.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomChannel/RoomFrames.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomGifts/GiftListVersioning.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGiftStar.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

namespace {

// Paired by index with the descriptions below, and the row number is what a chosen list entry
// brings back. Row 7, for example, is 300 with "(LOVE)". An entry added to one array needs its
// partner at the same place in the other.
constexpr int kGiftCounts[] = {1, 5, 10, 20, 50, 99, 100, 300, 520, 999, 1314, 3344};
const char* const kGiftCountDescs[] = {"",       "",       "",         "",           "(V)",        "(心)",
                                       "(笑脸)", "(LOVE)", "(爱之箭)", "(比翼双飞)", "(一生一世)", "(生生世世)"};

const QString kGiftAnimationDisabled = QStringLiteral("giftAnimationDisabled");
const QString kFlyAnimationDisabled = QStringLiteral("flyAnimationDisabled");

bool userDefaultsFlag(const QString& key)
{
    // Read afresh for each message, so a changed setting counts from the next gift or award on.
    return UserDefaults::standardUserDefaults().boolForKey(key);
}

} // namespace

// What the panel asks: the login check, the stock request, the refusal and the send go through
// the context; the room shows the lists over the panel's buttons and recharges.
class RoomGifts::PanelBridge : public LuvoRoomGiftPanelDelegate {
public:
    explicit PanelBridge(RoomGifts& gifts) : gifts_(gifts) {}

    bool giftPanelIsUserLogined() override { return gifts_.context()->requireLogin(); }
    std::shared_ptr<MeInfo> giftPanelCurrentUser() override { return gifts_.context()->screenContext().user(); }
    void giftPanelWantsClose() override
    {
        // Listeners hear of the closing before the panel starts to go.
        gifts_.context()->events().gifts.giftPanelClosed.post();
        gifts_.showHidePanel(false);
    }
    void giftPanelSendGetStoreGiftMsg() override { gifts_.context()->sendMsg(RoomFrames::storeGiftList()); }
    void giftPanelShowExclusiveGift(int code) override { gifts_.onReceiveExclusiveGiftMsg(code); }
    void giftPanelSendGift(const std::shared_ptr<GiftInfo>& gift, int count, bool fromStore) override
    {
        // The recipient is worked out at the moment of sending, so a row chosen after the panel
        // opened counts.
        gifts_.sendGift(gifts_.giftTargetUserId(), gift->giftId, count, fromStore);
    }
    void giftPanelShowToast(const QString& text) override { gifts_.context()->toast(text); }
    void giftPanelCountTapped() override { gifts_.onGiftCountBtnClicked(); }
    void giftPanelTargetTapped() override { gifts_.onGiftTargetBtnClicked(); }
    void giftPanelAddMoneyTapped() override { gifts_.context()->recharge(); }

private:
    // The feature owns this bridge, so a plain reference is enough.
    RoomGifts& gifts_;
};

RoomGifts::RoomGifts() : RoomGifts(GiftRule{})
{}

// The bridge only stores the reference here and calls nothing on the feature, which is still being
// built.
RoomGifts::RoomGifts(GiftRule rule) : rule_(rule), bridge_(std::make_unique<PanelBridge>(*this))
{}

RoomGifts::~RoomGifts()
{
    // The player's view sources call back into this object, so its workers are let go while the
    // members are still alive.
    player_.stop(true);
}

RoomGiftStar* RoomGifts::makeGiftStar(QWidget* stage, QWidget* overlay)
{
    // The star runs panel() before each show, which puts the panel on the overlay ahead of the
    // bubble. The caller gets a plain pointer; the star stays owned here and goes with the
    // feature.
    giftStar_ = std::make_unique<RoomGiftStar>(this, stage, overlay, [this] { panel(); });
    return giftStar_.get();
}

void RoomGifts::didAttach()
{
    RoomContext& room = *context();
    // The player asks for its views each time it needs them, and these answer null once there is
    // no context, so no view pointer is kept between gifts.
    player_.setViews([this] { return context() ? context()->slot(RoomContext::Slot::Stage) : nullptr; },
                     [this] { return context() ? context()->slot(RoomContext::Slot::StageLines) : nullptr; });
    RoomFrameDispatcher& frames = room.frames();
    const auto on = [&](int tag, void (RoomGifts::*handler)(const QVariantMap&)) {
        // The handler is captured by value because the registration outlives this function's
        // locals.
        frames.onTag(this, tag, [this, handler](int, const QVariantMap& frame) { (this->*handler)(frame); });
    };
    namespace T = RoomMsgTag;
    on(T::kGiftList, &RoomGifts::onReceiveGiftListMsg);
    on(T::kStoreGiftList, &RoomGifts::onReceiveStoreGiftListMsg);
    on(T::kStoreGiftCount, &RoomGifts::onReceiveStoreGiftCountMsg);
    on(T::kStoreGiftFailed, &RoomGifts::onReceiveStoreGiftFailedMsg);
    on(T::kGift, &RoomGifts::onReceiveGiftMsg);
    on(T::kAward, &RoomGifts::onReceiveAwardsMsg);
    frames.onTagRange(this, T::kExclusiveGiftFirst, T::kExclusiveGiftLast,
                      [this](int tag, const QVariantMap&) { onReceiveExclusiveGiftMsg(tag - 4); });
    // The lucky star's other frames belong to the red packets.
    frames.onModType(this, RoomModType::kLuckyStar, [this](int tag, const QVariantMap& frame) {
        if (tag == T::kLuckyStarAward)
            onReceiveLuckyStarAwardMsg(frame);
    });
    // Each host record names the host as the recipient (the chosen row stays).
    room.state().watch(this, RoomState::Area::Host, [this] { setPanelTarget(context()->state().nickName); });
    // The count and recipient lists' choices, which the room shows.
    room.events().bar.listRowChosen.subscribe(this,
                                              [this](int listType, int row) { giftListItemChosen(listType, row); });
    room.state().watch(this, RoomState::Area::Balance, [this] {
        // Without a current user the last figure stays.
        if (const std::shared_ptr<MeInfo> me = context()->currentUser())
            setBalance(me->money);
    });
}

void RoomGifts::reset()
{
    // The gate stays open, so the same player goes on with gifts that come after the reset.
    player_.stop(false);
}

void RoomGifts::leave()
{
    // Final, unlike reset(): after this the player shows nothing more.
    player_.stop(true);
}

// --- Panel ----------------------------------------------------------------------------------------

LuvoRoomGiftPanel* RoomGifts::panel()
{
    // Makes the panel once and hands out the same one afterwards. The answer is null without a
    // context or an overlay, so callers have to test it.
    if (panel_ || !context())
        return panel_;
    QWidget* room = context()->slot(RoomContext::Slot::Overlay);
    if (!room)
        return nullptr;
    auto* panel = new LuvoRoomGiftPanel;
    panel->setRoomMode(context()->roomMode());
    panel->setDelegate(bridge_.get());
    const QRectF bounds = viewBounds(room);
    // Placed with its top at the overlay's bottom edge, out of sight until showHidePanel() brings
    // it in. In an overlay 568 high the panel starts at y = 568.
    setViewFrame(panel, {0, bounds.height(), bounds.width(), LuvoRoomGiftPanel::kHeight});
    addSubview(room, panel);
    // Has to be set before the balance is passed on below, since setBalance() writes to panel_ and
    // not to the local pointer.
    panel_ = panel;
    // What the room chose before the panel existed.
    if (panelCount_)
        panel->setGiftCount(*panelCount_);
    panel->setTargetLabel(panelTarget_);
    // A negative balance_ means that none has been set yet; the current user's money then stands
    // in. Zero is a real balance and is shown.
    if (balance_ >= 0)
        setBalance(balance_);
    else if (const std::shared_ptr<MeInfo> me = context()->currentUser())
        setBalance(me->money);
    return panel_;
}

LuvoRoomGiftPanel* RoomGifts::existingPanel() const
{
    return panel_;
}

void RoomGifts::showHidePanel(bool show)
{
    // Goes through panel(), so the first call makes the panel even when it asks to hide it.
    LuvoRoomGiftPanel* gifts = panel();
    QWidget* room = context() ? context()->slot(RoomContext::Slot::Overlay) : nullptr;
    if (!gifts || !room)
        return;
    // Views added to the overlay since the last time would otherwise cover the panel.
    if (show)
        bringSubviewToFront(room, gifts);
    gifts->showHideGiftPanel(show, viewBounds(room).height());
}

void RoomGifts::setPanelCount(int count)
{
    // Remembered even without a panel; panel() passes the value on when it makes one. The
    // recipient and the balance work the same way.
    panelCount_ = count;
    if (panel_)
        panel_->setGiftCount(count);
}

void RoomGifts::setPanelTarget(const QString& nickname)
{
    panelTarget_ = nickname;
    if (panel_)
        panel_->setTargetLabel(nickname);
}

void RoomGifts::setBalance(qint64 money)
{
    balance_ = money;
    if (panel_)
        panel_->setMoneyText(LuvoTools::formatDecimalStyleNumber(money));
}

void RoomGifts::refreshBalance()
{
    if (const std::shared_ptr<MeInfo> me = context() ? context()->currentUser() : nullptr)
        setBalance(me->money);
}

// --- The count and the recipient --------------------------------------------------------------------

int RoomGifts::giftCountForRow(int row)
{
    // Zero stands for "no such row": row 4 gives 50, while -1 and 12 give 0. giftListItemChosen()
    // relies on no real count being zero.
    return row >= 0 && row < int(std::size(kGiftCounts)) ? kGiftCounts[row] : 0;
}

int RoomGifts::giftTargetUserId() const
{
    // QList::value() answers a null pointer for an index outside the list, so a selection left
    // over from a longer list falls through to the room id below.
    const std::shared_ptr<UserInfo> target =
        context() ? context()->state().giftToArray.value(selGiftToIndex_) : nullptr;
    // Without a usable recipient the gift goes to the room id, which noticeConfirmed() also uses
    // for the host. Without a context the answer is 0.
    return target && target->userId > 0 ? target->userId : (context() ? context()->roomId() : 0);
}

// Selects the user as recipient, adding a row only for an id the list does not hold yet. With
// three rows, a new user becomes row 3, and a user already in row 1 just moves the selection
// there.
void RoomGifts::addUserToGiftList(int userId, const QString& name)
{
    QList<std::shared_ptr<UserInfo>>& list = context()->state().giftToArray;
    const auto found = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<UserInfo>& user) {
        return user && user->userId == userId;
    });
    if (found != list.end()) {
        selGiftToIndex_ = int(found - list.begin());
    } else {
        auto user = std::make_shared<UserInfo>();
        user->userId = userId;
        user->nickname = name;
        list.append(user);
        selGiftToIndex_ = int(list.size()) - 1;
    }
    setPanelTarget(name);
}

void RoomGifts::onGiftCountBtnClicked()
{
    QStringList rows;
    // Rows keep the order of kGiftCounts, because only the row number comes back. Row 5 reads "99
    // (心)"; rows without a description end in a space.
    for (int i = 0; i < int(std::size(kGiftCounts)); ++i)
        rows << QStringLiteral("%1 %2").arg(kGiftCounts[i]).arg(QString::fromUtf8(kGiftCountDescs[i]));
    // Called for its effect too: it makes the panel if needed, so panel_ can be used on the next
    // line.
    if (panel())
        context()->showList(panel_->giftCountBtn(), rows, 150, kListGiftCount);
}

void RoomGifts::onGiftTargetBtnClicked()
{
    // Same order as giftToArray, since the chosen row is used as an index into it.
    QStringList names;
    for (const std::shared_ptr<UserInfo>& user : context()->state().giftToArray)
        names << user->nickname;
    if (panel())
        context()->showList(panel_->giftTargetBtn(), names, 160, kListGiftTarget);
}

// Choices from the room's lists arrive here through one event, and the list type tells them apart.
// Other types and rows out of range change nothing; the recipients are checked against their
// present number, which may differ from when the list opened.
void RoomGifts::giftListItemChosen(int listType, int row)
{
    const QList<std::shared_ptr<UserInfo>>& recipients = context()->state().giftToArray;
    if (listType == kListGiftCount && giftCountForRow(row) > 0) {
        setPanelCount(giftCountForRow(row));
    } else if (listType == kListGiftTarget && row >= 0 && row < recipients.size()) {
        selGiftToIndex_ = row;
        setPanelTarget(recipients[row]->nickname);
    }
}

bool RoomGifts::storeGiftTabSelected() const
{
    // False without a panel as well. The stock handlers test this first and so may use panel_
    // directly.
    return panel_ && panel_->storeGiftTabSelected();
}

void RoomGifts::sendGift(int targetUserId, int giftId, int count, bool fromStore)
{
    // Only the message goes out. Balance and stock stay as they are here until the room reports
    // new figures.
    context()->sendMsg(fromStore ? RoomFrames::storeGift(targetUserId, giftId, count)
                                 : RoomFrames::gift(targetUserId, giftId, count));
}

// --- Gift list and stock --------------------------------------------------------------------------

void RoomGifts::onReceiveGiftListMsg(const QVariantMap& frame)
{
    RoomState& state = context()->state();
    GiftListHolder holder{state.giftArray, state.giftResInfo};
    // Works on the holder, so the room state changes only if the outcome below says that the list
    // is to be used.
    const GiftListVersioning::Outcome outcome = GiftListVersioning::handleGiftDictionary(frame, holder);
    if (outcome != GiftListVersioning::Outcome::Ignored && outcome != GiftListVersioning::Outcome::Kept) {
        state.giftArray = holder.giftArray;
        state.giftResInfo = holder.giftResInfo;
        state.markChanged(RoomState::Area::Gifts);
        // Also when the list in memory was current already.
        if (LuvoRoomGiftPanel* gifts = panel())
            gifts->setGiftPanelContent(state.giftArray);
    } // else the stored catalogue and the panel stay as they were
    // Posted for every outcome, so whoever waits for the reply hears of it even when nothing
    // changed.
    context()->events().gifts.giftListReplied.post();
}

void RoomGifts::onReceiveStoreGiftListMsg(const QVariantMap& frame)
{
    // The stock matters only while its tab shows; a reply that comes after the user has left the
    // tab is dropped.
    if (!storeGiftTabSelected())
        return;
    RoomState& state = context()->state();
    // Each reply replaces the stock as a whole, so gifts missing from it disappear.
    state.storeGiftArray.clear();
    panel_->resetGiftTabContent();
    for (const std::shared_ptr<GiftInfo>& gift :
         recordsOf<GiftInfo>(frame.value(QStringLiteral("giftList")).toList())) {
        state.giftResInfo->setGiftResUrl(*gift);
        // Overwrites the catalogue the gift came with, so that everything in the stock array
        // carries the store's id.
        gift->catalogId = kStoreCatalogId;
        // Used-up gifts still come in the reply; they are left out of the tab.
        if (gift->quantity >= 1)
            state.storeGiftArray << gift;
    }
    state.markChanged(RoomState::Area::Gifts);
    if (!state.storeGiftArray.isEmpty())
        panel_->setGiftTabContent(state.storeGiftArray);
    else
        panel_->showEmptyStoreGift();
}

void RoomGifts::onReceiveStoreGiftCountMsg(const QVariantMap& frame)
{
    if (!storeGiftTabSelected())
        return;
    QList<std::shared_ptr<GiftInfo>>& stock = context()->state().storeGiftArray;
    const int giftId = jsonInt(frame.value(QStringLiteral("giftId")));
    const int quantity = jsonInt(frame.value(QStringLiteral("quantity")));
    for (auto it = stock.begin(); it != stock.end(); ++it) {
        if ((*it)->giftId != giftId)
            continue;
        // The frame gives what is left, not what was taken: with 5 in stock, a quantity of 3 sets
        // 3, and 0 removes the gift.
        if (quantity != 0)
            (*it)->quantity = quantity;
        else
            stock.erase(it);
        // Needed after erase(), which leaves the iterator invalid, and enough because one entry
        // per gift id is updated.
        break;
    }
    // Runs for an unknown gift id too; the tab is then filled again with the same gifts.
    storeTabChanged();
}

// Redraws the stock tab from the state. It uses panel_ untested, so callers first make sure that
// the tab is selected.
void RoomGifts::storeTabChanged()
{
    RoomState& state = context()->state();
    state.markChanged(RoomState::Area::Gifts);
    panel_->resetGiftTabContent();
    if (!state.storeGiftArray.isEmpty()) {
        panel_->setGiftTabContent(state.storeGiftArray);
        return;
    }
    // With the stock empty no gift is left to send, so a selection must not outlive the list.
    // noticeConfirmed() sends whatever is selected.
    panel_->clearSelectedGift();
    panel_->showEmptyStoreGift();
}

void RoomGifts::onReceiveStoreGiftFailedMsg(const QVariantMap& frame)
{
    // While this notice shows, further refusals are ignored, so storeCount_ keeps matching the
    // number on its button.
    if (context()->shownNoticeMode() == kNoticeModeStoreGift)
        return;
    const QString name = frame.value(QStringLiteral("giftName")).toString();
    const QString unit = frame.value(QStringLiteral("unit")).toString();
    const int quantity = jsonInt(frame.value(QStringLiteral("quantity")));
    const QString content = luvo_tools_detail::localizedFormat("Not enough store gift", {name, quantity, unit});
    // Kept for noticeConfirmed(), which learns only the notice's mode. A quantity of 3 with the
    // unit "个" gives the button "送3个" and later sends 3.
    storeCount_ = quantity;
    context()->showNotice(content, localizedString(QStringLiteral("Cancel")),
                          QStringLiteral("送%1%2").arg(quantity).arg(unit), kNoticeModeStoreGift);
}

RoomFeature::NoticeReply RoomGifts::noticeConfirmed(int noticeMode)
{
    switch (noticeMode) {
    case kNoticeModeStoreGift:
        // What the stock holds of the selected gift, to the host.
        if (const std::shared_ptr<GiftInfo> gift = panel_ ? panel_->selectedGift() : nullptr)
            sendGift(context()->roomId(), gift->giftId, storeCount_, true);
        return NoticeReply::Done;
    case kNoticeModeExclusiveGift:
        // The code was stored when the notice was shown, since the confirmation does not carry it.
        context()->events().gifts.exclusiveGiftPageAsked.post(exclusiveCode_);
        return NoticeReply::Done;
    // Tells the caller that the notice belongs to another feature.
    default: return NoticeReply::NotMine;
    }
}

// --- Given gifts, awards, refusals ----------------------------------------------------------------

std::shared_ptr<GiftInfo> RoomGifts::giftWithChatLine(const QVariantMap& frame, ChatLine line)
{
    auto gift = std::make_shared<GiftInfo>();
    setJSONObjectValue(frame, *gift);
    context()->state().giftResInfo->setGiftResUrl(*gift);
    // The line shows the gift's icon from the cache once it is there, else its address.
    const QString smallIcon = gift->iphoneSmallIcon;
    // The lookup can answer after the feature has gone or been detached. The guard and the context
    // test then drop the line, and the frame is copied because the caller's may no longer exist.
    QPointer<RoomGifts> self(this);
    context()->giftIconPath(smallIcon, [self, frame, smallIcon, line](const QString& path) {
        if (self && self->context())
            (self->context()->events().gifts.*line).post(frame, path.isNull() ? smallIcon : path);
    });
    return gift;
}

void RoomGifts::queueAnimation(const std::shared_ptr<GiftInfo>& gift, int count)
{
    auto message = std::make_shared<GiftMsgInfo>();
    message->giftInfo = gift;
    // Besides the gift's luxury, this count decides which animation the player picks.
    message->count = count;
    player_.queueGift(message);
}

void RoomGifts::onReceiveGiftMsg(const QVariantMap& frame)
{
    // Under this rule a gift given in another room leaves no trace here, neither a chat line nor
    // an animation.
    if (rule_.thisRoomOnly && jsonInt(frame.value(QStringLiteral("roomId"))) != context()->roomId())
        return;
    // Comes before the setting is read, so switching animations off keeps the chat line.
    const auto gift = giftWithChatLine(frame, &RoomGiftEvents::giftLine);
    if (userDefaultsFlag(kGiftAnimationDisabled))
        return;
    const int count = jsonInt(frame.value(QStringLiteral("giftCount")));
    // Price and count each fit 32 bits; their product need not.
    const qint64 worth = qint64(jsonInt(frame.value(QStringLiteral("sendPrice")))) * qint64(count);
    // Both limits have to be met, and a value equal to its limit is enough.
    if (worth >= rule_.minCoins && count >= rule_.minCount)
        queueAnimation(gift, count);
}

void RoomGifts::onReceiveAwardsMsg(const QVariantMap& frame)
{
    // The chat line is posted for each award; the setting and playFlash hold back only the banner.
    context()->events().gifts.awardLine.post(frame);
    if (userDefaultsFlag(kFlyAnimationDisabled) || jsonInt(frame.value(QStringLiteral("playFlash"))) == 0)
        return;
    auto award = std::make_shared<AwardInfo>();
    setJSONObjectValue(frame, *award);
    // Winner and gift come as maps of their own inside the frame. The records are made even when a
    // map is missing, so the banner then shows empty names.
    award->audienceInfo = std::make_shared<AudienceInfo>();
    setJSONObjectValue(frame.value(QStringLiteral("userInfo")).toMap(), *award->audienceInfo);
    award->giftInfo = std::make_shared<GiftInfo>();
    setJSONObjectValue(frame.value(QStringLiteral("gift")).toMap(), *award->giftInfo);
    player_.queueAward(award);
}

// Reached from the room's refusal frames and from the panel's own check, which use the same codes.
void RoomGifts::onReceiveExclusiveGiftMsg(int code)
{
    struct Refusal {
        const char* content;
        const char* confirm;
    };
    // Ordered by code, counted from 1: code 5 takes entry 4, "Five numbers Gifts" with "Buy Now".
    // The range test below follows the table's size, so a new entry at the end needs no other
    // change here.
    static const Refusal kRefusals[] = {
        {textKey("QQhuiyuan gift"), textKey("Upgrade Now")},
        {textKey("VIPhuiyuan gift"), textKey("Upgrade Now")},
        {textKey("Purple VIPhuiyuan gift"), textKey("Upgrade Now")},
        {textKey("Above zhifu gift"), textKey("Grade Description")},
        {textKey("Five numbers Gifts"), textKey("Buy Now")},
        {textKey("Four numbers Gifts"), textKey("Buy Now")},
        {textKey("New to send this gift"), textKey("Upgrade Now")},
    };
    if (code < 1 || code > int(std::size(kRefusals)))
        return;
    const Refusal& refusal = kRefusals[code - 1];
    // Remembered for noticeConfirmed(), which passes it on when the user accepts.
    exclusiveCode_ = code;
    context()->showNotice(localizedString(QString::fromLatin1(refusal.content)),
                          localizedString(QStringLiteral("Cancel")),
                          localizedString(QString::fromLatin1(refusal.confirm)), kNoticeModeExclusiveGift);
}

void RoomGifts::onReceiveLuckyStarAwardMsg(const QVariantMap& frame)
{
    // Posted before the test below, so listeners learn that the bag is taken even from a frame
    // that names no winner.
    context()->events().gifts.luckyBagTaken.post(jsonInt(frame.value(QStringLiteral("giftId"))));
    if (!frame.contains(QStringLiteral("userId")) || !frame.contains(QStringLiteral("nickName")))
        return;
    const auto gift = giftWithChatLine(frame, &RoomGiftEvents::luckyStarLine);
    // A lucky star gift counts as one and skips the limits on price and count that
    // onReceiveGiftMsg() applies.
    if (!userDefaultsFlag(kGiftAnimationDisabled))
        queueAnimation(gift, 1);
}
