// The gift frames: the versioned catalogue kept in the user defaults, the user's stock, given
// gifts with their animation gate, awards, refusals of exclusive gifts, the lucky-star award.
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GiftListVersioning.h"
#include "Luvo/LuvoBaseVideoViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/RoomFrameHandlers.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/user_defaults.h"

#include <QPointer>

namespace {

const QString kGiftAnimationDisabled = QStringLiteral("giftAnimationDisabled");
const QString kFlyAnimationDisabled = QStringLiteral("flyAnimationDisabled");

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

} // namespace

void RoomFrameHandlers::setGiftResUrl(GiftInfo& gift) const
{
    state_.giftResInfo->setGiftResUrl(gift);
}

void RoomFrameHandlers::onReceiveGiftListMsg(const QVariantMap& frame)
{
    GiftListHolder holder{state_.giftArray, state_.giftResInfo};
    const GiftListVersioning::Outcome outcome = GiftListVersioning::handleGiftDictionary(frame, holder);
    if (outcome == GiftListVersioning::Outcome::Ignored || outcome == GiftListVersioning::Outcome::Kept)
        return; // the stored catalogue and the panel stay as they were
    state_.giftArray = holder.giftArray;
    state_.giftResInfo = holder.giftResInfo;
    state_.markChanged(RoomState::Area::Gifts);
    // Also when the list in memory was current already.
    room_.setGiftPanelContent();
}

// --- Stock ----------------------------------------------------------------------------------------

void RoomFrameHandlers::onReceiveStoreGiftListMsg(const QVariantMap& frame)
{
    if (!room_.storeGiftTabSelected())
        return;
    state_.storeGiftArray.clear();
    room_.resetGiftTabContent();
    for (const std::shared_ptr<GiftInfo>& gift :
         recordsOf<GiftInfo>(frame.value(QStringLiteral("giftList")).toList())) {
        setGiftResUrl(*gift);
        gift->catalogId = kStoreCatalogId;
        if (gift->quantity >= 1)
            state_.storeGiftArray << gift;
    }
    state_.markChanged(RoomState::Area::Gifts);
    if (!state_.storeGiftArray.isEmpty())
        room_.setGiftTabContent(state_.storeGiftArray);
    else
        room_.showEmptyStoreGift();
}

void RoomFrameHandlers::onReceiveStoreGiftCountMsg(const QVariantMap& frame)
{
    if (!room_.storeGiftTabSelected())
        return;
    const int giftId = jsonInt(frame.value(QStringLiteral("giftId")));
    const int quantity = jsonInt(frame.value(QStringLiteral("quantity")));
    for (auto it = state_.storeGiftArray.begin(); it != state_.storeGiftArray.end(); ++it) {
        if ((*it)->giftId != giftId)
            continue;
        if (quantity != 0)
            (*it)->quantity = quantity;
        else
            state_.storeGiftArray.erase(it);
        break;
    }
    storeTabChanged();
}

void RoomFrameHandlers::storeTabChanged()
{
    state_.markChanged(RoomState::Area::Gifts);
    room_.resetGiftTabContent();
    if (!state_.storeGiftArray.isEmpty()) {
        room_.setGiftTabContent(state_.storeGiftArray);
        return;
    }
    room_.clearSelectedGift();
    room_.showEmptyStoreGift();
}

void RoomFrameHandlers::onReceiveStoreGiftFailedMsg(const QVariantMap& frame)
{
    if (LuvoNoticeView* showing = room_.noticeView();
        showing && showing->noticeMode() == LuvoBaseVideoViewController::kNoticeModeStoreGift)
        return;
    const QString name = frame.value(QStringLiteral("giftName")).toString();
    const QString unit = frame.value(QStringLiteral("unit")).toString();
    const int quantity = jsonInt(frame.value(QStringLiteral("quantity")));
    const QString content = luvo_tools_detail::localizedFormat("Not enough store gift", {name, quantity, unit});
    if (LuvoNoticeView* notice = room_.showPlainTextNoticeView({}, content, localizedString(QStringLiteral("Cancel")),
                                                               QStringLiteral("送%1%2").arg(quantity).arg(unit),
                                                               LuvoBaseVideoViewController::kNoticeModeStoreGift))
        notice->setTag(quantity);
}

// --- Given gifts, awards, refusals ----------------------------------------------------------------

std::shared_ptr<GiftInfo> RoomFrameHandlers::giftWithChatLine(const QVariantMap& frame, ChatLineHook addLine)
{
    auto gift = std::make_shared<GiftInfo>();
    setJSONObjectValue(frame, *gift);
    setGiftResUrl(*gift);
    // The line shows the gift's icon from the cache once it is there, else its address.
    const QString smallIcon = gift->iphoneSmallIcon;
    QPointer<LuvoBaseVideoViewController> room(&room_);
    room_.getGiftIconPathAsync(smallIcon, [room, frame, smallIcon, addLine](const QString& path) {
        if (room)
            (room.data()->*addLine)(frame, path.isNull() ? smallIcon : path);
    });
    return gift;
}

void RoomFrameHandlers::onReceiveGiftMsg(const QVariantMap& frame)
{
    if (jsonInt(frame.value(QStringLiteral("roomId"))) != room_.roomID())
        return;
    const auto gift = giftWithChatLine(frame, &LuvoBaseVideoViewController::addGiftMessage);
    if (defaults().boolForKey(kGiftAnimationDisabled))
        return;
    const int count = jsonInt(frame.value(QStringLiteral("giftCount")));
    // Price and count each fit 32 bits; their product need not.
    const qint64 worth = qint64(jsonInt(frame.value(QStringLiteral("sendPrice")))) * qint64(count);
    if (worth < kGiftAnimationMinCoins)
        return;
    auto message = std::make_shared<GiftMsgInfo>();
    message->giftInfo = gift;
    message->count = count;
    room_.queueGiftAnimation(message);
}

void RoomFrameHandlers::onReceiveAwardsMsg(const QVariantMap& frame)
{
    room_.addAwardMessage(frame);
    if (defaults().boolForKey(kFlyAnimationDisabled) || jsonInt(frame.value(QStringLiteral("playFlash"))) == 0)
        return;
    auto award = std::make_shared<AwardInfo>();
    setJSONObjectValue(frame, *award);
    award->audienceInfo = std::make_shared<AudienceInfo>();
    setJSONObjectValue(frame.value(QStringLiteral("userInfo")).toMap(), *award->audienceInfo);
    award->giftInfo = std::make_shared<GiftInfo>();
    setJSONObjectValue(frame.value(QStringLiteral("gift")).toMap(), *award->giftInfo);
    room_.queueAwardBanner(award);
}

void RoomFrameHandlers::onReceiveExclusiveGiftMsg(int code)
{
    struct Refusal {
        const char* content;
        const char* confirm;
    };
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
    if (LuvoNoticeView* notice = room_.showPlainTextNoticeView(
            {}, localizedString(QString::fromLatin1(refusal.content)), localizedString(QStringLiteral("Cancel")),
            localizedString(QString::fromLatin1(refusal.confirm)),
            LuvoBaseVideoViewController::kNoticeModeExclusiveGift))
        notice->setTag(code);
}

void RoomFrameHandlers::onReceiveLuckyStarAwardMsg(const QVariantMap& frame)
{
    room_.luckyBagDisappear(jsonInt(frame.value(QStringLiteral("giftId"))));
    if (!frame.contains(QStringLiteral("userId")) || !frame.contains(QStringLiteral("nickName")))
        return;
    const auto gift = giftWithChatLine(frame, &LuvoBaseVideoViewController::addLuckyStarMessage);
    if (defaults().boolForKey(kGiftAnimationDisabled))
        return;
    auto message = std::make_shared<GiftMsgInfo>();
    message->giftInfo = gift;
    message->count = 1;
    room_.queueGiftAnimation(message);
}
