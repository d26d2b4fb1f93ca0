#include "GiftRecords.h"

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
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(usermob, QStringLiteral("UnicomMob"));
    defaults.synchronize();
}

void UnicomOrderInfo::setState(int state)
{
    m_State = state;
    if (state == kStateNoNumber)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(state, QStringLiteral("UnicomState"));
    defaults.synchronize();
}
