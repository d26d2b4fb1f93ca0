// What the room asks of the gift resource cache on entry: run a pending refresh over the room
// (true: the delegate hears updateDidFinished later), and halt it when the room is left. The room
// reaches the single cache through this; another source can be handed to the room instead.
#pragma once

#include "Luvo/RoomGifts/GiftResourceManager.h"

#include <memory>

class RoomGiftUpdate {
public:
    virtual ~RoomGiftUpdate() = default;
    virtual bool update(QWidget* view) = 0;
    virtual void setDelegate(GiftResourceManagerDelegate* delegate) = 0;
    virtual void pause() = 0;

    // The gift resource cache itself.
    static std::shared_ptr<RoomGiftUpdate> fromResourceManager();
};

inline std::shared_ptr<RoomGiftUpdate> RoomGiftUpdate::fromResourceManager()
{
    class Cache : public RoomGiftUpdate {
    public:
        bool update(QWidget* view) override { return GiftResourceManager::getInstance()->update(view); }
        void setDelegate(GiftResourceManagerDelegate* delegate) override
        {
            GiftResourceManager::getInstance()->setDelegate(delegate);
        }
        void pause() override { GiftResourceManager::getInstance()->pause(); }
    };
    return std::make_shared<Cache>();
}
