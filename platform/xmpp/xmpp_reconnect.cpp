/*
 * Each manualStart() queues one attempt and doubles the delay for the next; a connection that
 * outlasts the stable_ timer puts the delay back to zero. The stream is held by plain pointer, so
 * it must live until deactivate().
 */
#include "platform/xmpp/xmpp_reconnect.h"

#include <algorithm>

XmppReconnect::~XmppReconnect()
{
    deactivate();
}

void XmppReconnect::activate(XmppStream* stream)
{
    if (stream_ == stream)
        return;
    deactivate();
    stream_ = stream;
    stream_->addDelegate(this);
    nextDelayMs_ = 0;
    faults_ = 0;
}

void XmppReconnect::deactivate()
{
    pending_.cancel();
    stable_.cancel();
    if (stream_)
        stream_->removeDelegate(this);
    stream_ = nullptr;
}

void XmppReconnect::manualStart()
{
    if (!stream_ || pending_.isPending())
        return;
    ++faults_;
    pending_ = Clock::after(nextDelayMs_, this, [this] { attempt(); });
    // The delay just used was the old value: 0, 1000, 2000 and so on to 32000, then 60000 instead
    // of 64000.
    nextDelayMs_ = nextDelayMs_ == 0 ? 1000 : std::min(nextDelayMs_ * 2, kMaxDelayMs);
}

void XmppReconnect::attempt()
{
    if (!stream_ || !stream_->isDisconnected())
        return;
    ++attempts_;
    if (!stream_->connectWithTimeout(kConnectTimeoutMs))
        manualStart();
}

void XmppReconnect::xmppStreamDidConnect(XmppStream*)
{
    stable_ = Clock::after(kStableMs, this, [this] {
        nextDelayMs_ = 0;
        faults_ = 0;
    });
}

void XmppReconnect::xmppStreamDidDisconnectWithError(XmppStream*, const QString&)
{
    stable_.cancel();
}
