/*
 * Runs libstrophe on a worker thread and keeps the stream's state and its delegates on the main
 * thread. Commands go to the worker through a queue under a mutex, and what happens there comes
 * back through post() to the on...() methods. Every connection has a generation number that
 * travels with its commands and events, so whatever arrives late from an earlier one is recognised
 * and dropped. The library connects to an XmppRelay on loopback, which holds the real server
 * connection and its TLS.
 */
#include "platform/xmpp/xmpp_stream.h"

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/xmpp/xmpp_relay.h"

#include <QPointer>
#include <QUuid>

#include <strophe.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kTlsNamespace = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr unsigned long kPollMs = 5; // how long the worker waits on the socket before looking at its commands

// The library allocates the buffer, so it goes back through xmpp_free() with the stanza's own
// context. Empty on failure, which onStanza() treats as nothing to deliver.
QByteArray stanzaText(xmpp_stanza_t* stanza)
{
    char* buffer = nullptr;
    size_t length = 0;
    if (xmpp_stanza_to_text(stanza, &buffer, &length) != XMPP_EOK)
        return {};
    QByteArray text(buffer, qsizetype(length));
    xmpp_free(xmpp_stanza_get_context(stanza), buffer);
    return text;
}

// A stream error as one element in the streams namespace (libstrophe prints it with a prefix
// it does not declare).
QByteArray streamErrorText(xmpp_stanza_t* error)
{
    QByteArray text = "<error xmlns=\"http://etherx.jabber.org/streams\">";
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(error); child; child = xmpp_stanza_get_next(child)) {
        // Only child elements are carried over; text placed directly in the error is left out.
        if (xmpp_stanza_is_tag(child))
            text += stanzaText(child);
    }
    return text + "</error>";
}

// The prefixed name is enough by itself, while a bare "error" must also be in the streams
// namespace, since other elements may carry that name.
bool isStreamError(xmpp_stanza_t* stanza)
{
    const char* name = xmpp_stanza_get_name(stanza);
    const char* ns = xmpp_stanza_get_ns(stanza);
    if (!name)
        return false;
    return qstrcmp(name, "stream:error") == 0 ||
           (qstrcmp(name, "error") == 0 && ns && qstrcmp(ns, "http://etherx.jabber.org/streams") == 0);
}

} // namespace

// The library's side of the stream. The main thread touches only the queue, under the mutex, and
// the stopping flag once the thread runs; the context and the connections belong to the worker
// thread, as do the library's callbacks, which are called from within run().
struct XmppStream::Worker {
    struct Command {
        enum Kind { Connect, Disconnect, Send };
        Command(Kind kind, quint64 generation, QByteArray data = {})
            : kind(kind), generation(generation), data(std::move(data))
        {}
        Kind kind;
        quint64 generation = 0;
        QByteArray data; // Send: the stanza; Connect: the full own address
        QByteArray host;
        quint16 port = 0;
        bool tls = false;
    };

    QPointer<XmppStream> owner; // read on the main thread only
    std::mutex mutex;
    std::deque<Command> commands;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Worker thread only.
    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
    // The number of the connection the worker is busy with. It can lag behind the stream's own
    // while commands wait in the queue.
    quint64 generation = 0;
    // Set when the server's features arrive, after TLS if that was asked for. Until then nothing
    // is sent for the caller and no ordinary stanza is passed on.
    bool negotiated = false;
    bool tls = false;
    bool tlsDone = false;
    // Lets a callback for a retired connection report under that connection's own number instead
    // of the current one.
    std::map<xmpp_conn_t*, quint64> generations;
    // Connections given up but not yet closed by the library; run() releases each once it is
    // disconnected.
    std::vector<xmpp_conn_t*> dying;
    // The library reports XML it cannot parse only in its log; the stream is dead from there on.
    bool parseFailed = false;
    xmpp_log_t log{&Worker::onLog, this};

    static void onLog(void* userdata, xmpp_log_level_t, const char*, const char* message)
    {
        // Only a flag is set, because the library is still inside its own call here; run() retires
        // the connection after that call has returned.
        if (qstrncmp(message, "parse error", 11) == 0)
            static_cast<Worker*>(userdata)->parseFailed = true;
    }

    // The guard is tested on the main thread right before the call, so an event for a stream
    // destroyed meanwhile is dropped.
    void post(std::function<void(XmppStream*)> fn)
    {
        QPointer<XmppStream> guard = owner;
        Dispatch::main([guard, fn = std::move(fn)] {
            if (guard)
                fn(guard);
        });
    }

    // Each pass takes the waiting commands, lets the library work for a moment, then deals with a
    // parse failure and with closed connections.
    void run()
    {
        ctx = xmpp_ctx_new(nullptr, &log);
        while (!stopping) {
            std::deque<Command> batch;
            {
                // The lock covers only the swap, so a main thread that wants to queue a command
                // does not wait for the library.
                std::lock_guard lock(mutex);
                batch.swap(commands);
            }
            for (Command& c : batch)
                execute(c);
            xmpp_run_once(ctx, kPollMs);
            if (parseFailed) {
                parseFailed = false;
                if (conn) {
                    // Copied, since the lambda runs later on the main thread, when the worker may
                    // have moved on to another connection.
                    const quint64 g = generation;
                    post([g](XmppStream* s) { s->onDisconnected(g, QStringLiteral("malformed stream"), {}); });
                    retire();
                }
            }
            // A disconnect takes further passes of xmpp_run_once() to finish, so a connection is
            // kept until the library says it is done. Its number goes with it, as the library may
            // reuse the address for a new connection.
            std::erase_if(dying, [this](xmpp_conn_t* c) {
                if (!xmpp_conn_is_disconnected(c))
                    return false;
                generations.erase(c);
                xmpp_conn_release(c);
                return true;
            });
        }
        // Moves the last connection to the others, so that all are released before the context
        // they were made from is freed.
        if (conn)
            retire();
        for (xmpp_conn_t* c : dying)
            xmpp_conn_release(c);
        xmpp_ctx_free(ctx);
    }

    // Needs a current connection. Clearing conn is what tells the callbacks to ignore further
    // stanzas and not to list this connection a second time.
    void retire()
    {
        if (!xmpp_conn_is_disconnected(conn))
            xmpp_disconnect(conn);
        dying.push_back(conn);
        conn = nullptr;
        negotiated = false;
    }

    void execute(Command& c)
    {
        switch (c.kind) {
        case Command::Connect: {
            if (conn)
                retire();
            generation = c.generation;
            tls = c.tls;
            tlsDone = false;
            conn = xmpp_conn_new(ctx);
            // Recorded before connecting, so that the first event already finds its number.
            generations[conn] = generation;
            xmpp_conn_set_jid(conn, c.data.constData());
            // TLS, when asked for, is the relay's: the library talks plain loopback to it.
            xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS);
            // No name, type or namespace filter is given, so onStanza() sees every stanza.
            xmpp_handler_add(conn, &Worker::onStanza, nullptr, nullptr, nullptr, this);
            // A raw connect leaves opening the stream and reading the features to the callbacks
            // below; the library does not log in by itself.
            if (xmpp_connect_raw(conn, c.host.constData(), c.port, &Worker::onConnection, this) != XMPP_EOK) {
                const quint64 g = generation;
                post([g](XmppStream* s) { s->onDisconnected(g, QStringLiteral("connect refused"), {}); });
                retire();
            }
            break;
        }
        case Command::Disconnect:
            // A command older than the current connection must not end it. After Connect 1 and its
            // Disconnect 1, the next connection is number 3, and a stray Disconnect 1 would leave
            // it alone.
            if (conn && c.generation >= generation)
                retire();
            break;
        case Command::Send:
            // The connection may have ended or been replaced while the command waited, so the text
            // is matched with its own connection and otherwise handed back as failed.
            if (conn && negotiated && c.generation == generation) {
                xmpp_send_raw(conn, c.data.constData(), size_t(c.data.size()));
                const quint64 g = c.generation;
                // Reported once the library has taken the text, which does not mean that the
                // server has received it.
                post([g, data = c.data](XmppStream* s) { s->onSent(g, data); });
            } else {
                const quint64 g = c.generation;
                post([g, data = c.data](XmppStream* s) { s->onSendFailed(g, data); });
            }
            break;
        }
    }

    static void onConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                             void* userdata)
    {
        auto* self = static_cast<Worker*>(userdata);
        // Looked up with count() first, because the index operator would add an entry for an
        // unknown connection.
        const quint64 g = self->generations.count(conn) ? self->generations[conn] : 0;
        if (event == XMPP_CONN_RAW_CONNECT) {
            xmpp_conn_open_stream_default(conn);
            return;
        }
        // Being connected is not being ready: that is decided by the features in onStanza().
        if (event == XMPP_CONN_CONNECT)
            return;
        QByteArray errorText;
        if (streamError && streamError->stanza)
            errorText = streamErrorText(streamError->stanza);
        // "closed" stands for an end with neither an error code nor a stream error; any other end
        // carries the code.
        const QString why = errorText.isEmpty() && error == 0 ? QStringLiteral("closed")
                                                              : QStringLiteral("stream ended (%1)").arg(error);
        self->post([g, why, errorText](XmppStream* s) { s->onDisconnected(g, why, errorText); });
        // A connection that was retired is in the dying list already, and a second entry would
        // release it twice.
        if (conn == self->conn) {
            self->dying.push_back(conn);
            self->conn = nullptr;
            self->negotiated = false;
        }
    }

    // Handles the steps before the stream is ready, then passes stanzas on as text. Each path
    // returns 1, which keeps the handler registered; returning 0 would remove it after one stanza.
    static int onStanza(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata)
    {
        auto* self = static_cast<Worker*>(userdata);
        if (conn != self->conn)
            return 1;
        const quint64 g = self->generation;
        const char* rawName = xmpp_stanza_get_name(stanza);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        const char* rawNs = xmpp_stanza_get_ns(stanza);
        const QByteArray ns = rawNs ? QByteArray(rawNs) : QByteArray();
        // With TLS the features come twice: the first set leads to <starttls/>, the second, after
        // the handshake, makes the stream ready. Without TLS the first set is enough.
        if (!self->negotiated && (name == "stream:features" || name == "features")) {
            if (self->tls && !self->tlsDone) {
                if (xmpp_stanza_get_child_by_name_and_ns(stanza, "starttls", kTlsNamespace)) {
                    static const char kStartTls[] = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
                    xmpp_send_raw(conn, kStartTls, sizeof kStartTls - 1);
                } else {
                    xmpp_disconnect(conn); // TLS was asked for and the server does not offer it
                }
                return 1;
            }
            self->negotiated = true;
            const bool secure = self->tlsDone;
            self->post([g, secure](XmppStream* s) { s->onConnected(g, secure); });
            return 1;
        }
        if (!self->negotiated && name == "proceed" && ns == kTlsNamespace) {
            // The relay switched the server's side to TLS on this very stanza; a new stream starts
            // over it.
            self->tlsDone = true;
            // The library writes its new stream header at once; the relay holds it until the
            // handshake is over.
            xmpp_conn_open_stream_default(conn);
            return 1;
        }
        // Tested before the readiness check below, so an error sent during negotiation is heard
        // too.
        if (isStreamError(stanza)) {
            const QByteArray text = streamErrorText(stanza);
            self->post([g, text](XmppStream* s) { s->onStreamError(g, text); });
            return 1;
        }
        if (!self->negotiated)
            return 1;
        const QByteArray text = stanzaText(stanza);
        // The relay limits the bytes as received; this limits the text as printed again, which is
        // what XmppStream::onStanza() will parse.
        if (text.isEmpty() || text.size() > XmlElement::kMaxTextBytes)
            return 1;
        self->post([g, text](XmppStream* s) { s->onStanza(g, text); });
        return 1;
    }
};

XmppStream::XmppStream()
{
    xmpp_initialize();
}

XmppStream::~XmppStream()
{
    if (worker_) {
        // The thread uses the worker by plain pointer, so it must be joined before the worker
        // goes. It looks at the flag once per pass.
        worker_->stopping = true;
        worker_->thread.join();
    }
}

void XmppStream::setRequireTls(bool required, const QString& caFile)
{
    requireTls_ = required;
    caFile_ = caFile;
}

// True means only that an attempt has begun; how it went is heard through the delegates. On false
// nothing was started and no delegate is called.
bool XmppStream::connectWithTimeout(qint64 timeoutMs, QString* error)
{
    if (state_ != State::Disconnected || hostName_.isEmpty() || myJID_.isEmpty()) {
        if (error)
            *error = state_ != State::Disconnected ? QStringLiteral("already connected") : QStringLiteral("no address");
        return false;
    }
    // Created at the first connect and kept for later ones, which only queue new commands.
    if (!worker_) {
        worker_ = std::make_shared<Worker>();
        worker_->owner = this;
        Worker* w = worker_.get();
        worker_->thread = std::thread([w] { w->run(); });
    }
    const quint64 g = ++generation_;
    XmppRelay::Options options;
    options.host = hostName_;
    options.port = hostPort_;
    options.tls = requireTls_;
    options.caFile = caFile_;
    // The certificate must match the domain of the address, which can differ from the host that is
    // connected to.
    options.peerName = myJID_.domain();
    options.maxDepth = XmlElement::kMaxDepth;
    options.maxStanzaBytes = XmlElement::kMaxTextBytes;
    closeRelay();
    relay_ = new XmppRelay(options);
    relay_->setParent(this);
    if (relay_->listenPort() == 0) {
        closeRelay();
        if (error)
            *error = QStringLiteral("no loopback port");
        return false;
    }
    // A refused stanza ends the connection as any fault does.
    relay_->fault = [this, g](const QString& why) {
        // The relay may speak for an attempt that has since been given up; the number tells.
        if (g == generation_ && state_ != State::Disconnected)
            endConnection(why);
    };
    state_ = State::Connecting;
    Worker::Command c{Worker::Command::Connect, g};
    c.data = myJID_.full().toUtf8();
    c.host = "127.0.0.1";
    c.port = relay_->listenPort();
    c.tls = requireTls_;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->commands.push_back(std::move(c));
    }
    // The limit covers everything up to Connected, TLS included. No handle is kept, so a timer
    // left from an attempt that succeeded or ended still fires, and the check makes it do nothing.
    Clock::after(timeoutMs, this, [this, g] {
        if (g == generation_ && state_ == State::Connecting)
            endConnection(QStringLiteral("timeout"));
    });
    return true;
}

void XmppStream::disconnect()
{
    // An empty error tells the delegates that the end was asked for.
    if (state_ != State::Disconnected)
        endConnection({});
}

void XmppStream::closeRelay()
{
    if (relay_) {
        relay_->fault = nullptr;
        relay_->shutDown();
        // Deleted later, because the relay's own fault callback can lead here while its methods
        // are still running.
        relay_->deleteLater();
        relay_ = nullptr;
    }
}

// The common end of a connection, whether asked for, timed out, refused or lost.
void XmppStream::endConnection(const QString& error)
{
    // The old number goes into the Disconnect command and the stream moves on, so events still
    // under way no longer match. A connection numbered 1 is ended with Disconnect 1, leaves the
    // stream at 2, and the next connect takes 3.
    const quint64 g = generation_++;
    state_ = State::Disconnected;
    closeRelay();
    if (worker_) {
        std::lock_guard lock(worker_->mutex);
        worker_->commands.push_back({Worker::Command::Disconnect, g});
    }
    Dispatch::main(this, [this, error] {
        notify([&](XmppStreamDelegate* d) { d->xmppStreamDidDisconnectWithError(this, error); });
    });
}

void XmppStream::sendElement(const XmlElementPtr& element)
{
    if (element)
        sendRaw(element->XMLString());
}

void XmppStream::sendRaw(const QByteArray& text)
{
    // A first check only: the worker checks again when it gets to the command, as the connection
    // may end in between.
    if (state_ != State::Connected || !worker_) {
        onSendFailed(generation_, text);
        return;
    }
    std::lock_guard lock(worker_->mutex);
    worker_->commands.push_back({Worker::Command::Send, generation_, text});
}

QString XmppStream::generateUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void XmppStream::addDelegate(XmppStreamDelegate* delegate)
{
    // Adding a delegate twice has no effect, so it hears each event once. The list holds plain
    // pointers: a delegate must be removed before it is destroyed.
    if (std::find(delegates_.begin(), delegates_.end(), delegate) == delegates_.end())
        delegates_.push_back(delegate);
}

void XmppStream::removeDelegate(XmppStreamDelegate* delegate)
{
    std::erase(delegates_, delegate);
}

template <class F>
void XmppStream::notify(F&& f)
{
    // A callback may add or remove delegates. Walking a copy keeps the loop valid, and the second
    // look skips one removed by an earlier callback; one added meanwhile hears the next event.
    const auto snapshot = delegates_;
    for (XmppStreamDelegate* d : snapshot) {
        if (std::find(delegates_.begin(), delegates_.end(), d) != delegates_.end())
            f(d);
    }
}

void XmppStream::onConnected(quint64 generation, bool secure)
{
    if (generation != generation_ || state_ != State::Connecting)
        return;
    // Both ends must agree: the library has been through <proceed/> and the relay's server side is
    // really encrypted.
    secure_ = secure && relay_ && relay_->isEncrypted();
    if (requireTls_ && !secure_) {
        endConnection(QStringLiteral("TLS not established"));
        return;
    }
    state_ = State::Connected;
    notify([this](XmppStreamDelegate* d) { d->xmppStreamDidConnect(this); });
}

void XmppStream::onStanza(quint64 generation, const QByteArray& text)
{
    if (generation != generation_ || state_ != State::Connected)
        return;
    const XmlElementPtr stanza = XmlElement::parse(text);
    if (!stanza)
        return;
    const QString& name = stanza->name();
    if (name == u"iq") {
        bool handled = false;
        // The call stands before the ||, so every delegate receives the iq even after one has
        // handled it; the other way round the first true would silence the rest.
        notify([&](XmppStreamDelegate* d) { handled = d->xmppStreamDidReceiveIQ(this, stanza) || handled; });
    } else if (name == u"message") {
        notify([&](XmppStreamDelegate* d) { d->xmppStreamDidReceiveMessage(this, stanza); });
    } else if (name == u"presence") {
        notify([&](XmppStreamDelegate* d) { d->xmppStreamDidReceivePresence(this, stanza); });
    }
}

void XmppStream::onStreamError(quint64 generation, const QByteArray& text)
{
    // Heard at most once per connection, whether the stanza or the disconnect reports it first.
    if (generation != generation_ || streamErrorGeneration_ == generation)
        return;
    streamErrorGeneration_ = generation;
    if (const XmlElementPtr e = XmlElement::parse(text))
        notify([&](XmppStreamDelegate* d) { d->xmppStreamDidReceiveError(this, e); });
}

void XmppStream::onDisconnected(quint64 generation, const QString& error, const QByteArray& streamError)
{
    if (generation != generation_ || state_ == State::Disconnected)
        return;
    if (!streamError.isEmpty())
        onStreamError(generation, streamError);
    endConnection(error);
}

void XmppStream::onSent(quint64 generation, const QByteArray& text)
{
    if (generation == generation_)
        notify([&](XmppStreamDelegate* d) { d->xmppStreamDidSend(this, text); });
}

void XmppStream::onSendFailed(quint64 generation, const QByteArray& text)
{
    // Parsed back from text, as the queue carries only bytes while the delegates want the element
    // and are chosen by its name. The number is not compared: a failure counts even when its
    // connection is gone.
    const XmlElementPtr stanza = XmlElement::parse(text);
    if (!stanza)
        return; // raw text that does not parse is the sender's own business
    const QString error = QStringLiteral("not connected");
    Dispatch::main(this, [this, stanza, error] {
        const QString& name = stanza->name();
        notify([&](XmppStreamDelegate* d) {
            if (name == u"message")
                d->xmppStreamDidFailToSendMessage(this, stanza, error);
            else if (name == u"iq")
                d->xmppStreamDidFailToSendIQ(this, stanza, error);
            else if (name == u"presence")
                d->xmppStreamDidFailToSendPresence(this, stanza, error);
        });
    });
    Q_UNUSED(generation);
}
