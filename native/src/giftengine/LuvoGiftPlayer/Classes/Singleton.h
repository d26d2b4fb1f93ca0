// One instance of T, created on first use and destroyed only when its user says so.
#pragma once

#include <memory>

template <class T>
class Singleton {
public:
    static T* getInstance()
    {
        if (!instance())
            instance() = std::make_unique<T>();
        return instance().get();
    }
    static void destroyInstance() { instance().reset(); }
    static bool exists() { return instance() != nullptr; }

private:
    static std::unique_ptr<T>& instance()
    {
        static std::unique_ptr<T> object;
        return object;
    }
};
