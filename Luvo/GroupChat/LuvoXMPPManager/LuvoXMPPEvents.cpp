/*
 * Each event joins its list when built and leaves it when destroyed, so one call can end an
 * owner's subscriptions across them all.
 */
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"

LuvoXMPPEventBase::LuvoXMPPEventBase(LuvoXMPPEvents& list) : list_(list)
{
    list_.events_.push_back(this);
}

LuvoXMPPEventBase::~LuvoXMPPEventBase()
{
    std::erase(list_.events_, this);
}

void LuvoXMPPEvents::unsubscribe(const QObject* owner)
{
    for (LuvoXMPPEventBase* event : events_)
        event->unsubscribe(owner);
}

LuvoXMPPRequest::FailureHandler LuvoXMPPEvents::failWith(LuvoXMPPFailureEvent& event, int groupId, int applicationId)
{
    // The event is held by reference and must outlive the request.
    return [&event, groupId, applicationId](const LuvoXMPPRequest::Failure& failure) {
        event.post(failure.error(groupId, applicationId));
    };
}
