// Reference-counted objects with an autorelease pool, the ownership model the scenes are
// written against: a creator hands its reference to the pool, holders retain, and the pool
// drops the creation references at the end of every main-loop step.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace scene2d {

class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() { ++refCount_; }
    // Deletes the object when the last reference goes.
    void release();
    // Hands one reference to the current autorelease pool.
    Ref* autorelease();
    int referenceCount() const { return refCount_; }

private:
    int refCount_ = 1;
};

// The process-wide autorelease pool. Main thread only.
class AutoreleasePool {
public:
    static void add(Ref* object);
    // Releases every pooled reference; objects pooled while draining wait for the next drain.
    static void drain();
    static size_t size();
};

// Holds one reference to a Ref for as long as it lives.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p)
    {
        if (p_)
            p_->retain();
    } // NOLINT: implicit on purpose
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~RefPtr()
    {
        if (p_)
            p_->release();
    }
    RefPtr& operator=(RefPtr o)
    {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& o) { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

// Creates an object and gives its creation reference to the pool, like the engine's create().
template <class T, class... Args>
T* makeAutoreleased(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    object->autorelease();
    return object;
}

} // namespace scene2d
