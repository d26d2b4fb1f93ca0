// The gift list kept by version. The room server answers the gift list request (room frame
// 10010207) with its catalogue version and, when the client's stored version is stale, the list
// and the URL templates of its resources. A holder (the room, the full-screen gift panel) keeps its
// own list in memory; the last list received is kept in the user defaults for every holder:
//
//   "giftVersion"  double: the stored list's version
//   "giftUrlDic"   the reply's "giftListResourceURL" object as received
//   "giftArray"    each gift object of the reply with its four resource URLs expanded
//
// Main thread.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include <QList>
#include <QVariantMap>

#include <memory>

// One holder's list: the gifts in reply order and the templates their URLs come from. Both exist
// from the holder's creation.
struct GiftListHolder {
    QList<std::shared_ptr<GiftInfo>> giftArray;
    std::shared_ptr<GiftResInfo> giftResInfo = std::make_shared<GiftResInfo>();
};

class GiftListVersioning {
public:
    GiftListVersioning() = delete;

    enum class Outcome {
        Ignored,  // version 0: nothing changed
        Rebuilt,  // the stored version: the holder refilled from the defaults when it was empty
        Replaced, // a new version with its list: holder and defaults replaced
        Kept,     // a new version without templates or list: holder and defaults as they were
    };

    // The version decision on one gift list reply.
    static Outcome handleGiftDictionary(const QVariantMap& reply, GiftListHolder& holder);
    // Takes the reply's list into the holder and stores it with `version`; false (nothing
    // changed) when the reply lacks its templates or a non-empty list.
    static bool handleUpdateaVersionWithGiftVersionAndGiftDictionary(double version, const QVariantMap& reply,
                                                                     GiftListHolder& holder);
    // Refills an empty holder from the defaults; a filled one is current already. The stored URLs
    // are complete and are not expanded again.
    static void hangleUpdateGiftListWithUserDefault(GiftListHolder& holder);
    // The stored form of one gift: every key of its reply object, the four URLs expanded.
    static QVariantMap createSingleDefaultGiftVersionWithGiftInfoAndGiftDictionary(const GiftInfo& gift,
                                                                                   const QVariantMap& object);
    static void saveGiftImformationWithVersionURLDictionaryAndGiftArray(double version, const QVariantMap& urls,
                                                                        const QVariantList& gifts);
};
