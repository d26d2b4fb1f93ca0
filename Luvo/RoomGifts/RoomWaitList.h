// What waits for one of the room's one-at-a-time queues (gift animations, award banners): at most
// a fixed number of items wait, and past it the oldest waiting one goes, so a flood of frames
// neither grows the queue nor shows gifts long after they were given. Each queued operation takes
// the next item when it runs. Any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

// The gifts, and as many banners, that may wait in a room.
inline constexpr std::size_t kMaxWaitingAnimations = 20;

template <typename T>
class RoomWaitList {
public:
    explicit RoomWaitList(std::size_t capacity) : capacity_(capacity) {}

    // Adds `item`; true when it needs an operation of its own (false: it took the place of the
    // oldest waiting item, whose operation will run it).
    bool push(T item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        if (items_.size() <= capacity_)
            return true;
        items_.pop_front();
        return false;
    }
    // The next item, or an empty one when the list was cleared meanwhile.
    T take()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return T();
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    // With the queue's operations cancelled.
    void clear()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<T> items_;
};
