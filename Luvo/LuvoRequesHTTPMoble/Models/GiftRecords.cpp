#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/diagnostics.h"
#include "platform/secret_store.h"
#include "platform/user_defaults.h"

namespace {

QString resourceUrl(const QString& prefix, int giftId, const QString& suffix)
{
    return prefix + QString::number(giftId) + suffix;
}

} // namespace

void GiftResInfo::setGiftResUrl(GiftInfo& gift) const
{
    gift.iphoneIcon = resourceUrl(iphoneIcon_preURL, gift.giftId, iphoneIcon_sufURL);
    gift.iphoneSmallIcon = resourceUrl(iphoneSmallIcon_preURL, gift.giftId, iphoneSmallIcon_sufURL);
    gift.iphoneGif = resourceUrl(iphoneGif_preURL, gift.giftId, iphoneGif_sufURL);
    gift.iphoneZip = resourceUrl(iphoneZip_preURL, gift.giftId, iphoneZip_sufURL);
}

void UnicomOrderInfo::setUsermob(const QString& usermob)
{
    if (usermob.isEmpty())
        return; // no number found: keep the one we had
    m_usermob = usermob;
    if (!SecretStore::shared().setStringForKey(usermob, QStringLiteral("UnicomMob"))) {
        LUVO_LOG("carrier number kept for this run only: the secret store cannot be written");
        return;
    }
    // Earlier versions kept the number in the clear.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.objectForKey(QStringLiteral("UnicomMob")).isValid())
        defaults.removeObjectForKey(QStringLiteral("UnicomMob"));
}

void UnicomOrderInfo::setState(int state)
{
    m_State = state;
    if (state == kStateNoNumber)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(state, QStringLiteral("UnicomState"));
    if (!defaults.synchronize())
        LUVO_LOG("carrier order state kept for this run only: the user defaults cannot be written");
}
