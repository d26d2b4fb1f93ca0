#include "Luvo/RoomGifts/GiftListVersioning.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include "platform/user_defaults.h"

namespace {

const QString kGiftVersion = QStringLiteral("giftVersion");
const QString kGiftUrlDic = QStringLiteral("giftUrlDic");
const QString kGiftArray = QStringLiteral("giftArray");

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

} // namespace

GiftListVersioning::Outcome GiftListVersioning::handleGiftDictionary(const QVariantMap& reply, GiftListHolder& holder)
{
    const double version = jsonDouble(reply.value(kGiftVersion));
    if (version == 0)
        return Outcome::Ignored;
    // Versions are compared exactly: 2.5 and 2.50001 are different catalogues.
    if (version == defaults().doubleForKey(kGiftVersion)) {
        hangleUpdateGiftListWithUserDefault(holder);
        return Outcome::Rebuilt;
    }
    return handleUpdateaVersionWithGiftVersionAndGiftDictionary(version, reply, holder) ? Outcome::Replaced
                                                                                        : Outcome::Kept;
}

bool GiftListVersioning::handleUpdateaVersionWithGiftVersionAndGiftDictionary(double version, const QVariantMap& reply,
                                                                              GiftListHolder& holder)
{
    const QVariant urls = reply.value(QStringLiteral("giftListResourceURL"));
    const QVariantList gifts = reply.value(QStringLiteral("giftList")).toList();
    if (urls.typeId() != QMetaType::QVariantMap || gifts.isEmpty())
        return false; // the old list stays, and so does its version: the next entry asks again
    holder.giftResInfo = std::make_shared<GiftResInfo>();
    setJSONObjectValue(urls.toMap(), *holder.giftResInfo);
    holder.giftArray.clear();
    QVariantList stored;
    for (const QVariant& entry : gifts) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        auto gift = std::make_shared<GiftInfo>();
        setJSONObjectValue(entry.toMap(), *gift);
        holder.giftResInfo->setGiftResUrl(*gift);
        holder.giftArray << gift;
        stored << createSingleDefaultGiftVersionWithGiftInfoAndGiftDictionary(*gift, entry.toMap());
    }
    saveGiftImformationWithVersionURLDictionaryAndGiftArray(version, urls.toMap(), stored);
    return true;
}

void GiftListVersioning::hangleUpdateGiftListWithUserDefault(GiftListHolder& holder)
{
    if (!holder.giftArray.isEmpty())
        return;
    holder.giftResInfo = std::make_shared<GiftResInfo>();
    setJSONObjectValue(defaults().dictionaryForKey(kGiftUrlDic), *holder.giftResInfo);
    holder.giftArray = recordsOf<GiftInfo>(defaults().arrayForKey(kGiftArray));
}

QVariantMap GiftListVersioning::createSingleDefaultGiftVersionWithGiftInfoAndGiftDictionary(const GiftInfo& gift,
                                                                                            const QVariantMap& object)
{
    QVariantMap copy = object;
    copy.insert(QStringLiteral("iphoneIcon"), gift.iphoneIcon);
    copy.insert(QStringLiteral("iphoneSmallIcon"), gift.iphoneSmallIcon);
    copy.insert(QStringLiteral("iphoneGif"), gift.iphoneGif);
    copy.insert(QStringLiteral("iphoneZip"), gift.iphoneZip);
    return copy;
}

void GiftListVersioning::saveGiftImformationWithVersionURLDictionaryAndGiftArray(double version,
                                                                                 const QVariantMap& urls,
                                                                                 const QVariantList& gifts)
{
    defaults().setDoubleForKey(version, kGiftVersion);
    defaults().setObjectForKey(urls, kGiftUrlDic);
    defaults().setObjectForKey(gifts, kGiftArray);
    defaults().synchronize();
}
