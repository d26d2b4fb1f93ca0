// The normal room's features in the order they attach, the one context they reach the room by,
// and each by its kind for the room's accessors. The context goes after the features: they may
// reach it until they go.
#pragma once

#include "Luvo/RoomFeature/RoomFeature.h"

#include <memory>
#include <vector>

class RoomActions;
class RoomAudience;
class RoomBottomBar;
class RoomChatPages;
class RoomContext;
class RoomExtras;
class RoomGifts;
class RoomLianMai;
class RoomMarquee;
class RoomRedPackets;
class RoomSeats;
class RoomVote;

struct RoomFeatureSet {
    // Keeps `feature` (attached later unless it is already) and answers it as its kind.
    template <typename F>
    F* add(std::shared_ptr<F> feature)
    {
        F* kept = feature.get();
        all.push_back(std::move(feature));
        return kept;
    }
    // Attaches those not attached yet, in order.
    void attachRest();
    // Before a reconnection: every attached feature but `except` drops what the next login sends again.
    void reset(RoomFeature* except);
    // Once, as the room really goes.
    void leave();
    // The confirm of a dialog a feature showed, handed to the one that showed it.
    RoomFeature::NoticeReply noticeConfirmed(int noticeMode);

    std::shared_ptr<RoomContext> context;
    std::vector<std::shared_ptr<RoomFeature>> all;
    RoomRedPackets* redPackets = nullptr;
    RoomSeats* seats = nullptr;
    RoomExtras* extras = nullptr;
    RoomMarquee* marquee = nullptr;
    RoomVote* vote = nullptr;
    RoomLianMai* lianMai = nullptr;
    RoomAudience* audience = nullptr;
    RoomGifts* gifts = nullptr;
    RoomBottomBar* bottomBar = nullptr;
    RoomChatPages* chat = nullptr;
    RoomActions* actions = nullptr;
};
