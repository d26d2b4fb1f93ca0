#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPEvents.h"

void LuvoXMPPEvents::addDelegate(QObject* delegate)
{
    if (!delegate)
        return;
    for (const auto& d : delegates_) {
        if (d == delegate)
            return;
    }
    delegates_.emplace_back(delegate);
}

void LuvoXMPPEvents::removeDelegate(QObject* delegate)
{
    std::erase_if(delegates_, [&](const QPointer<QObject>& d) { return !d || d == delegate; });
}

LuvoXMPPRequest::FailureHandler LuvoXMPPEvents::failWith(FailureEvent event, int groupId, int applicationId)
{
    return [this, event, groupId, applicationId](const LuvoXMPPRequest::Failure& failure) {
        const LuvoXMPPErrorMsgPtr error = failure.error(groupId, applicationId);
        raise([manager = manager_, event, error](LuvoXMPPManagerDelegate* d) { (d->*event)(manager, error); });
    };
}
