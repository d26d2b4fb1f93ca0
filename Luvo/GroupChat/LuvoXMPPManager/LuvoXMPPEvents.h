// The group chat's delegates and how its events reach them: an event goes out on a later turn of
// the main queue, to the delegates registered when it was raised that are still registered then.
// The manager owns one and its services raise through it; delegates are any QObjects that also
// derive from LuvoXMPPManagerDelegate, held weakly. Main thread only.
#pragma once

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManagerDelegate.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPRequest.h"

#include "platform/dispatch.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

class LuvoXMPPEvents : public QObject {
    Q_OBJECT
public:
    // `manager` is what the events name as their sender.
    explicit LuvoXMPPEvents(LuvoXMPPManager* manager) : manager_(manager) {}

    void addDelegate(QObject* delegate);
    void removeDelegate(QObject* delegate);

    // `event(delegate)` for each delegate, on a later turn; none once this object is gone.
    template <class F>
    void raise(F&& event)
    {
        std::vector<QPointer<QObject>> targets = delegates_;
        Dispatch::main(this, [this, targets = std::move(targets), event = std::forward<F>(event)] {
            for (const QPointer<QObject>& target : targets) {
                const bool registered = std::any_of(delegates_.begin(), delegates_.end(),
                                                    [&](const QPointer<QObject>& d) { return d == target; });
                if (!target || !registered)
                    continue;
                if (auto* d = dynamic_cast<LuvoXMPPManagerDelegate*>(target.data()))
                    event(d);
            }
        });
    }

    // A failure event of the delegates, and the failure callback that raises it with the failure's
    // error record naming the request's group and applicant.
    using FailureEvent = void (LuvoXMPPManagerDelegate::*)(LuvoXMPPManager*, const LuvoXMPPErrorMsgPtr&);
    LuvoXMPPRequest::FailureHandler failWith(FailureEvent event, int groupId = 0, int applicationId = 0);

    LuvoXMPPManager* manager() const { return manager_; }

private:
    LuvoXMPPManager* manager_;
    std::vector<QPointer<QObject>> delegates_;
};
