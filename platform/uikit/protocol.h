// Delegate protocols with optional operations, and weakly held delegates.
//
// A protocol is an interface whose optional operations have default bodies. Where the caller must
// know whether a delegate answers an operation (to try another, or fall back on a default), the
// default body says so by calling notImplemented(), and the caller asks through callOptional:
//
//   class NoticeDelegate : public Protocol {
//   public:
//       virtual void clickedCancelButton() { notImplemented(); }
//   };
//   if (!callOptional(delegate, [](NoticeDelegate& d) { d.clickedCancelButton(); }))
//       ... the delegate does not answer it ...
//
// Delegates are held weakly: WeakDelegate<P> forgets a delegate that is a QObject once that
// object is destroyed (a delegate that is no QObject is the owner's business).
#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <type_traits>

class Protocol {
public:
    virtual ~Protocol() = default;

protected:
    // Called by the default body of an optional operation.
    void notImplemented() const { answered_ = false; }

private:
    friend struct ProtocolCall;
    mutable bool answered_ = true;
};

struct ProtocolCall {
    template <class P, class Call>
    static bool run(P* delegate, Call&& call)
    {
        const Protocol& base = *delegate;
        const bool outer = base.answered_; // a call made from inside another keeps its own answer
        base.answered_ = true;
        call(*delegate);
        const bool answered = base.answered_;
        base.answered_ = outer;
        return answered;
    }
};

// Runs `call` on the delegate; false when there is no delegate or it does not answer.
template <class P, class Call>
bool callOptional(P* delegate, Call&& call)
{
    if (!delegate)
        return false;
    return ProtocolCall::run(delegate, std::forward<Call>(call));
}

// The result of an optional operation, or nothing when there is no delegate or it does not answer.
template <class P, class Call>
auto askOptional(P* delegate, Call&& call) -> std::optional<std::invoke_result_t<Call, P&>>
{
    using R = std::invoke_result_t<Call, P&>;
    if (!delegate)
        return std::nullopt;
    std::optional<R> result;
    const bool answered = ProtocolCall::run(delegate, [&](P& d) { result = call(d); });
    if (!answered)
        return std::nullopt;
    return result;
}

template <class P>
class WeakDelegate {
public:
    WeakDelegate() = default;
    WeakDelegate(P* delegate) { set(delegate); } // NOLINT
    WeakDelegate& operator=(P* delegate)
    {
        set(delegate);
        return *this;
    }

    void set(P* delegate)
    {
        ptr_ = delegate;
        guard_ = delegate ? dynamic_cast<QObject*>(delegate) : nullptr;
        guarded_ = !guard_.isNull();
    }
    P* get() const { return guarded_ && guard_.isNull() ? nullptr : ptr_; }
    P* operator->() const { return get(); }
    operator P*() const { return get(); } // NOLINT

private:
    P* ptr_ = nullptr;
    QPointer<QObject> guard_;
    bool guarded_ = false;
};
