// Pending requests by element id: each waits for its reply or for its time-out on the platform
// clock, whichever comes first, and its handler runs once (with no reply on time-out). Main thread.
#pragma once

#include "platform/xmpp/xml_element.h"

#include "platform/clock.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

// What a request carries to its reply handler; requests that need more extend it.
class XmppBasicTrackingInfo {
public:
    using Handler = std::function<void(const XmlElementPtr& reply, const std::shared_ptr<XmppBasicTrackingInfo>& info)>;
    XmppBasicTrackingInfo(Handler handler, qint64 timeoutMs) : handler(std::move(handler)), timeout(timeoutMs) {}
    virtual ~XmppBasicTrackingInfo() = default;

    Handler handler;
    qint64 timeout = 0;
};
using XmppTrackingInfoPtr = std::shared_ptr<XmppBasicTrackingInfo>;

class XmppIDTracker : public QObject {
    Q_OBJECT
public:
    void addID(const QString& elementId, const XmppTrackingInfoPtr& info);
    // Hands the reply to the request waiting under its id; false when none waits.
    bool invokeForID(const QString& elementId, const XmlElementPtr& reply);
    // Forgets every pending request without running a handler.
    void removeAllIDs();
    int count() const { return int(pending_.size()); }

private:
    struct Pending {
        XmppTrackingInfoPtr info;
        TaskHandle timeout;
    };
    QHash<QString, Pending> pending_;
};
