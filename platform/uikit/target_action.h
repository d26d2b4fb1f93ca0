// The target-action lists of the controls (buttons, text fields): actions by control event, each
// optionally bound to a target object that must still live for it to run.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

template <class Sender, class Event>
class TargetActions {
public:
    // `target` nullptr: the action always runs.
    void add(QObject* target, std::function<void(Sender*)> action, Event event)
    {
        entries_.push_back({target, target != nullptr, event, std::move(action)});
    }
    void clear() { entries_.clear(); }

    // Runs the actions of `event` in the order they were added. An action may add or remove
    // actions, or delete the sender (which owns this list): the rest are then skipped.
    void run(Sender* sender, Event event) const
    {
        QPointer<Sender> alive(sender);
        const std::vector<Entry> entries = entries_;
        for (const Entry& entry : entries) {
            if (!alive)
                return;
            if (entry.event == event && !(entry.bound && !entry.target) && entry.action)
                entry.action(sender);
        }
    }

private:
    struct Entry {
        QPointer<QObject> target;
        bool bound = false;
        Event event;
        std::function<void(Sender*)> action;
    };
    std::vector<Entry> entries_;
};
