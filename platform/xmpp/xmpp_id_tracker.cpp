/*
 * Keeps one entry per id, pairing the request's info with its time-out task. A reply and a
 * time-out both erase the entry before the handler runs, so the handler finds its id free again.
 */
#include "platform/xmpp/xmpp_id_tracker.h"

void XmppIDTracker::addID(const QString& elementId, const XmppTrackingInfoPtr& info)
{
    if (elementId.isEmpty() || !info)
        return;
    if (auto old = pending_.find(elementId); old != pending_.end())
        old->timeout.cancel();
    Pending p{info, {}};
    p.timeout = Clock::after(info->timeout, this, [this, elementId, info] {
        auto it = pending_.find(elementId);
        // The id may have been given to another request since; comparing infos keeps this time-out
        // off it.
        if (it == pending_.end() || it->info != info)
            return;
        pending_.erase(it);
        if (info->handler)
            info->handler(nullptr, info);
    });
    pending_.insert(elementId, p);
}

bool XmppIDTracker::invokeForID(const QString& elementId, const XmlElementPtr& reply)
{
    auto it = pending_.find(elementId);
    if (elementId.isEmpty() || it == pending_.end())
        return false;
    // Copied out first, as erasing ends the iterator's use.
    Pending p = *it;
    pending_.erase(it);
    p.timeout.cancel();
    if (p.info->handler)
        p.info->handler(reply, p.info);
    return true;
}

void XmppIDTracker::removeAllIDs()
{
    for (Pending& p : pending_)
        p.timeout.cancel();
    pending_.clear();
}
