/*
 * Judges room records on demand: the VIP and medal tests rescan an audience member's lists on each
 * call, while a red packet is measured against the time stamped at its construction and may change
 * state when asked.
 */
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "platform/clock.h"

#include <QVariantMap>

namespace {

// Entries here are bare numbers, unlike MeInfo's props, which are objects carrying "propId".
bool hasPropId(const QVariantList& propList, std::initializer_list<int> ids)
{
    for (const QVariant& entry : propList) {
        const int propId = jsonInt(entry);
        for (int id : ids) {
            if (propId == id)
                return true;
        }
    }
    return false;
}

double nowSeconds()
{
    return double(Clock::now()) / 1000.0;
}

} // namespace

bool AudienceInfo::isSuperVip() const
{
    return hasPropId(propList, {kPropIdSuperVip});
}

bool AudienceInfo::isVip() const
{
    return hasPropId(propList, {kPropIdSuperVip, kPropIdVip});
}

bool AudienceInfo::isGiftStar() const
{
    for (const QVariant& entry : medal) {
        if (jsonInt(entry.toMap().value(QStringLiteral("type"))) == 1)
            return true;
    }
    return false;
}

RedPaperInfo::RedPaperInfo() : enqueueTime(nowSeconds())
{}

void RedPaperInfo::autoDisableTabed(bool& autoDisable, bool& tabed)
{
    autoDisable = false;
    tabed = false;
    if (bTabbed)
        return;
    // The limit itself counts as expired: 29.9 s still gives tabed, 30.0 s does not.
    if (nowSeconds() - enqueueTime < kAutoDisableSeconds) {
        tabed = true;
        return;
    }
    // Leaving state 0 is what makes autoDisable a one-time answer.
    if (eState == 0) {
        eState = 2;
        autoDisable = true;
    }
}
