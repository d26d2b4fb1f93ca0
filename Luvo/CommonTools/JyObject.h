// A box that holds one object weakly. Lists and caches that must not keep their entries alive
// put the entries into such boxes (the open alert views of a screen, the cache of plain-colour
// pictures): an entry whose object has gone reads as an empty box.
//
// The boxed object is either a QObject (views, controllers; watched through QPointer) or an object
// shared through std::shared_ptr (records, pictures such as ImagePtr; watched through std::weak_ptr).
// Main thread only, like the objects it is used for.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <typeinfo>

class JyObject {
public:
    JyObject() = default;
    // initWithUserData:
    explicit JyObject(QObject* userData) : object_(userData) {}
    template <class T>
    explicit JyObject(const std::shared_ptr<T>& userData)
    {
        setUserData(userData);
    }
    virtual ~JyObject() = default;

    // The boxed QObject, or nullptr once it has gone (or when the box holds a shared object).
    QObject* userData() const { return object_.data(); }
    void setUserData(QObject* userData)
    {
        shared_.reset();
        sharedType_ = nullptr;
        object_ = userData;
    }

    // The boxed shared object of type T, or nullptr once it has gone (or when the box holds
    // something else).
    template <class T>
    std::shared_ptr<T> sharedUserData() const
    {
        if (sharedType_ == nullptr || *sharedType_ != typeid(T))
            return nullptr;
        return std::static_pointer_cast<T>(std::const_pointer_cast<void>(shared_.lock()));
    }
    template <class T>
    void setUserData(const std::shared_ptr<T>& userData)
    {
        object_.clear();
        shared_ = userData;
        sharedType_ = userData ? &typeid(T) : nullptr;
    }

    // True while the boxed object, of either kind, is alive.
    bool holdsObject() const { return !object_.isNull() || !shared_.expired(); }

private:
    QPointer<QObject> object_;
    std::weak_ptr<const void> shared_;
    const std::type_info* sharedType_ = nullptr;
};
