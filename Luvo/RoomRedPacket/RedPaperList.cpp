/*
 * Sorts the shared packet list and reads gift text and the live pop-up out of loosely typed entry
 * maps.
 */
#include "Luvo/RoomRedPacket/RedPaperList.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include <QPointer>

#include <algorithm>

void sortRedPaperList(RedPaperList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const RedPaperEntry& a, const RedPaperEntry& b) {
        const bool grabA = isRedPaperGrabbable(*a);
        const bool grabB = isRedPaperGrabbable(*b);
        if (grabA != grabB)
            return grabA;
        // Listed (0) and fresh (1) rank alike: a listed packet given at 200 precedes a fresh one
        // given at 100.
        return jsonDouble(a->value(RedPaperKey::kGiveTime)) > jsonDouble(b->value(RedPaperKey::kGiveTime));
    });
}

QString redPaperGiftText(const QVariantMap& entry)
{
    return QStringLiteral("%1%2%3")
        .arg(jsonInt(entry.value(RedPaperKey::kGiftCount)))
        .arg(entry.value(RedPaperKey::kUnit).toString(), entry.value(RedPaperKey::kGiftName).toString());
}

QObject* redPaperAppearViewOf(const QVariantMap& entry)
{
    // Null when the key is absent, and also once the stored pop-up has been destroyed.
    return entry.value(RedPaperKey::kAppearView).value<QPointer<QObject>>().data();
}
