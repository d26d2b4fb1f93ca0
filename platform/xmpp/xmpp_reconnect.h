// Brings a dropped stream back: once started, connects again after a delay that doubles from one
// attempt to the next (at once, then 1 s, 2 s, ... up to a minute) until the stream connects or the
// module is deactivated. The delay starts over only when a connection has lasted kStableMs: a
// server that lets the stream connect and then ends it at once (refusing what it is sent) sees the
// attempts spread out to one a minute, not a new login every second. Delays run on the platform
// clock. Main thread only.
#pragma once

#include "platform/xmpp/xmpp_stream.h"

#include "platform/clock.h"

#include <QObject>

class XmppReconnect : public QObject, private XmppStreamDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kMaxDelayMs = 60'000;
    static constexpr qint64 kConnectTimeoutMs = 30'000;
    static constexpr qint64 kStableMs = 60'000;

    ~XmppReconnect() override;
    void activate(XmppStream* stream);
    void deactivate();
    bool isActive() const { return stream_ != nullptr; }
    // Schedules the next attempt, unless one is already waiting.
    void manualStart();
    int attempts() const { return attempts_; }
    // Faults (manualStart calls) since the last connection that lasted kStableMs or the activation.
    int faultsInARow() const { return faults_; }
    qint64 nextDelayMs() const { return nextDelayMs_; }

private:
    void xmppStreamDidConnect(XmppStream*) override;
    void xmppStreamDidDisconnectWithError(XmppStream*, const QString&) override;
    void attempt();

    XmppStream* stream_ = nullptr;
    TaskHandle pending_;
    TaskHandle stable_;
    qint64 nextDelayMs_ = 0;
    int attempts_ = 0;
    int faults_ = 0;
};
