/*
 * Turns the server's public calls into work on two collaborators: State, which holds handlers,
 * queued replies and records, and Runner, which owns the server's thread and the Listener on it.
 * Registrations, scripted replies and record reads go straight to State, running or not. Pushes,
 * presence and closings go through Runner to the listener's rooms and answer zero, false or empty
 * when nothing runs. State outlives each Runner, so handlers and records survive a stop and a new
 * start. A service claims a key before its handler is stored, and a refused claim stops the server
 * and makes the next start fail.
 */
#include "devserver/devserver.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/http_message.h"
#include "devserver/core/listener.h"
#include "devserver/core/room_hub.h"
#include "devserver/core/server_state.h"
#include "devserver/state/state_keeper.h"

#include <QJsonDocument>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace luvo::devserver {

// ---- Request and Reply ----

QByteArray Request::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

bool Request::hasHeader(QByteArrayView name) const
{
    // Null, not empty, means absent: a header whose value is an empty but non-null array still
    // counts as present.
    return !header(name).isNull();
}

namespace {

// First field of that name (an empty, non-null text when it has no value); null when absent.
QString fieldValue(const QList<FormField>& fields, QStringView name)
{
    for (const FormField& field : fields) {
        // The first match ends the search, so of a repeated name only the earliest value is seen.
        // A null value becomes an empty text, because callers read null as "no such field".
        if (field.name == name)
            return field.value.isNull() ? QStringLiteral("") : field.value;
    }
    return {};
}

} // namespace

QString Request::formValue(QStringView name) const
{
    return fieldValue(form, name);
}

QString Request::queryValue(QStringView name) const
{
    return fieldValue(query, name);
}

Reply Reply::json(const QJsonObject& object, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

Reply Reply::success(const QJsonObject& fields)
{
    QJsonObject object = fields;
    // Inserted after the copy, so a "TagCode" among the caller's fields is overwritten: fields
    // holding 5 still go out as 0.
    object.insert(QStringLiteral("TagCode"), kTagCodeSuccess);
    return json(object);
}

Reply Reply::error(int status, int tagCode, const QString& message)
{
    // The HTTP status and the TagCode are separate: error(404, 90000405, "x") answers status 404
    // with 90000405 and "x" in the body.
    return json({{QStringLiteral("TagCode"), tagCode}, {QStringLiteral("message"), message}}, status);
}

Reply Reply::raw(QByteArray body, QByteArray contentType, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

Reply Reply::dropped()
{
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

QString DevServerOptions::defaultSeedDir()
{
    // The macro must be a string literal set by the build; QStringLiteral does not compile with
    // anything else.
    return QStringLiteral(LUVO_DEVSERVER_SEED_DIR);
}

// ---- The server's thread ----

// Owns the thread and the Listener on it. Work for the thread goes through `anchor`, an
// object that lives there; calls from the thread itself run directly.
class DevServer::Runner {
public:
    explicit Runner(State& state) : state_(state)
    {
        thread_.setObjectName(QStringLiteral("luvo-devserver"));
        // Moved while the constructing thread still owns the anchor, since Qt lets an object be
        // pushed to another thread only from its own. Calls queued on it wait until the new
        // thread's event loop runs.
        anchor_.moveToThread(&thread_);
        thread_.start();
    }

    ~Runner()
    {
        // The listener was created on the server's thread, so it is deleted there, and before
        // quit(), while the event loop can still run this work. After wait() the thread has ended
        // and the members can be destroyed from here.
        run([this] {
            delete listener_;
            listener_ = nullptr;
        });
        thread_.quit();
        thread_.wait();
    }

    template <typename F>
    void run(F&& work)
    {
        // A blocking queued call to one's own thread would deadlock, so work from a handler runs
        // at once. Either way run() returns only after the work is done, which is why callers may
        // capture their locals by reference.
        if (QThread::currentThread() == &thread_)
            work();
        else
            QMetaObject::invokeMethod(&anchor_, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    bool listen(quint16 port, QString* error)
    {
        bool ok = false;
        run([&] {
            // Created inside run() so that it belongs to the server's thread. When listening fails
            // it stays until the destructor deletes it.
            listener_ = new Listener(state_);
            ok = listener_->listen(port, error);
            if (ok)
                state_.setPort(listener_->port());
        });
        return ok;
    }

    Listener* listener() const { return listener_; } // use on the server's thread only

private:
    // Not owned: DevServer declares state_ before runner_, so the State is destroyed after the
    // Runner.
    State& state_;
    QThread thread_;
    QObject anchor_;
    Listener* listener_ = nullptr;
};

// ---- DevServer ----

namespace {

// The check mode a process is started in (a test's luvo-devserver): loud, and the process ends.
std::function<void(const QString&)> checkFromEnvironment()
{
    // A variable set to an empty text counts as unset and leaves the check off.
    if (qEnvironmentVariableIsEmpty("LUVO_DEVSERVER_CHECK_KEPT"))
        return {};
    return [](const QString& difference) {
        std::fprintf(stderr, "luvo-devserver: %s\n", qPrintable(difference));
        // abort() skips the normal exit steps, so the message is flushed first.
        std::fflush(stderr);
        std::abort();
    };
}

} // namespace

// State is built from the member options_, not from the parameter, which has been moved from by
// then.
DevServer::DevServer(DevServerOptions options) : options_(std::move(options)), state_(std::make_shared<State>(options_))
{
    // A check given in the options wins over the environment's.
    if (!options_.keptCheck)
        options_.keptCheck = checkFromEnvironment();
    if (options_.keptCheck) {
        // Made in the constructor, before a service can be asked for and register its areas.
        checkKeeper_ = std::make_unique<StateKeeper>(*this);
        checkKeeper_->openInMemory();
    }
}

DevServer::~DevServer()
{
    // The keeper was given this server, so it goes first, while the thread and State are still
    // there.
    checkKeeper_.reset();
    stop();
}

bool DevServer::start(quint16 port)
{
    // A start on a running server is a restart, and if a later step fails the server is left
    // stopped.
    stop();
    if (const QString refused = state_->registrationError(); !refused.isEmpty()) {
        errorString_ = refused;
        return false;
    }
    // Without a seed folder the default handlers are still made, from an empty SeedData.
    SeedData seed;
    if (!options_.seedDir.isEmpty()) {
        QString error;
        std::optional<SeedData> loaded = loadSeedData(options_.seedDir, &error);
        if (!loaded) {
            errorString_ = error;
            return false;
        }
        seed = std::move(*loaded);
    }
    State* state = state_.get();
    DefaultHandlers defaults = makeDefaultHandlers(
        std::move(seed), [state] { return state->port(); }, options_.mediaBase);
    state_->installDefaults(std::move(defaults.funcs), std::move(defaults.paths));
    // State has separate default maps for functions and paths but none for frames, so a default
    // frame handler is registered only where the tag is still free.
    for (auto& [msgTag, handler] : defaults.frames) {
        if (!state_->frameHandler(msgTag)) // a test's own handler stays
            state_->handleFrame(msgTag, std::move(handler));
    }

    // The thread starts after the defaults are in place, so the first request already finds them.
    runner_ = std::make_unique<Runner>(*state_);
    QString error;
    if (!runner_->listen(port, &error)) {
        // Ends the thread again, so that isRunning() answers false after a failed start.
        runner_.reset();
        errorString_ = error;
        return false;
    }
    errorString_.clear();
    return true;
}

void DevServer::stop()
{
    runner_.reset();
    // Set after the thread has ended, so port() answers 0 while stopped; a second stop() changes
    // nothing.
    state_->setPort(0);
}

bool DevServer::isRunning() const
{
    return runner_ != nullptr;
}

QString DevServer::errorString() const
{
    return errorString_;
}

quint16 DevServer::port() const
{
    return state_->port();
}

QUrl DevServer::httpUrl(const QString& path) const
{
    // The path follows the port directly, so it must begin with "/". It is filled in last, so a
    // "%20" in it is not taken for a placeholder.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

QUrl DevServer::roomSocketUrl(int roomId) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2%3").arg(port()).arg(QLatin1String(kRoomSocketPrefix)).arg(roomId));
}

std::vector<KeptArea> DevServer::keptAreas() const
{
    return state_->keptAreas();
}

std::function<void(const QString& difference)> DevServer::keptCheck() const
{
    return options_.keptCheck;
}

int DevServer::attachKeeper(Keeper keeper)
{
    return state_->attachKeeper(std::move(keeper));
}

void DevServer::detachKeeper(int id)
{
    state_->detachKeeper(id);
}

QString notKeptFrame(const QString& desc)
{
    const QJsonObject frame{{QStringLiteral("MsgTag"), kMsgTagNotKept}, {QStringLiteral("desc"), desc}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

bool DevServer::keepChangesNow()
{
    // Passes refusable although a frame asked for it: nobody in the room has heard of the change
    // yet, so it can still be taken back.
    return state_->afterAnswer(true);
}

void DevServer::setRoomLoginCheck(std::function<bool(const QJsonObject& login)> check)
{
    state_->setRoomLoginCheck(std::move(check));
}

void DevServer::runOnServerThread(const std::function<void()>& work)
{
    if (runner_)
        runner_->run(work);
    else
        work();
}

void DevServer::handleFunc(const QString& funcTag, Handler handler)
{
    // Skips the claim that services make, so replacing a service's handler here is not a refused
    // registration.
    state_->handleFunc(funcTag, std::move(handler));
}

void DevServer::handlePath(const QString& path, Handler handler)
{
    state_->handlePath(path, std::move(handler));
}

FrameHandler DevServer::frameHandler(int msgTag) const
{
    return state_->frameHandler(msgTag);
}

void DevServer::handleFrame(int msgTag, FrameHandler handler)
{
    state_->handleFrame(msgTag, std::move(handler));
}

DevServer::Service DevServer::service(const QString& name)
{
    // The handle points at this server and must not outlive it. Handles of the same name are the
    // same holder, since claims compare names.
    return Service(*this, name);
}

QString DevServer::registrationError() const
{
    return state_->registrationError();
}

// ---- Service ----

void DevServer::Service::keep(KeptArea area) const
{
    server_->state_->keep(std::move(area));
}

bool DevServer::Service::claimed(const QString& key) const
{
    if (server_->state_->claim(key, name_))
        return true;
    // Two services answering one key would each be right only half the time: nothing runs.
    server_->stop();
    // State keeps the first refusal, so after several this text still names the first one.
    server_->errorString_ = server_->state_->registrationError();
    return false;
}

bool DevServer::Service::handleFunc(const QString& funcTag, Handler handler) const
{
    if (!claimed(QStringLiteral("FuncTag ") + funcTag))
        return false;
    server_->state_->handleFunc(funcTag, std::move(handler));
    return true;
}

bool DevServer::Service::handlePath(const QString& path, Handler handler) const
{
    if (!claimed(QStringLiteral("path ") + path))
        return false;
    server_->state_->handlePath(path, std::move(handler));
    return true;
}

bool DevServer::Service::handlePathPrefix(const QString& prefix, Handler handler) const
{
    // Its key differs from the one for an exact path: "paths under /x/" and "path /x/" can be held
    // by different services.
    if (!claimed(QStringLiteral("paths under ") + prefix))
        return false;
    server_->state_->handlePathPrefix(prefix, std::move(handler));
    return true;
}

bool DevServer::Service::handleFrame(int msgTag, FrameHandler handler) const
{
    if (!claimed(QStringLiteral("frame ") + QString::number(msgTag)))
        return false;
    server_->state_->handleFrame(msgTag, std::move(handler));
    return true;
}

void DevServer::Service::followFrame(int msgTag, FrameHandler handler) const
{
    server_->state_->followFrame(msgTag, std::move(handler));
}

void DevServer::Service::addLoginFrames(LoginFrames frames) const
{
    server_->state_->addLoginFrames(name_, std::move(frames));
}

void DevServer::queueFuncReply(const QString& funcTag, Reply reply)
{
    state_->queueFuncReply(funcTag, std::move(reply));
}

void DevServer::queuePathReply(const QString& path, Reply reply)
{
    state_->queuePathReply(path, std::move(reply));
}

QList<Request> DevServer::requests() const
{
    return state_->requests();
}

QList<Request> DevServer::requestsForFunc(const QString& funcTag) const
{
    QList<Request> found = state_->requests();
    // Filters a snapshot; the list detaches when changed, so State's records keep all their
    // requests.
    found.removeIf([&](const Request& request) { return request.funcTag != funcTag; });
    return found;
}

QList<Request> DevServer::requestsForPath(const QString& path) const
{
    QList<Request> found = state_->requests();
    // Compares the path as it was sent, without the query and not decoded: a request for "/a%20b"
    // is not found under "/a b".
    found.removeIf([&](const Request& request) { return request.path != path; });
    return found;
}

qsizetype DevServer::requestCount() const
{
    return state_->requestCount();
}

QList<RoomFrame> DevServer::frames() const
{
    return state_->frames();
}

QList<RoomFrame> DevServer::framesFromClients(int roomId) const
{
    QList<RoomFrame> found = state_->frames();
    found.removeIf([&](const RoomFrame& frame) {
        return frame.roomId != roomId || frame.direction != FrameDirection::FromClient;
    });
    return found;
}

QList<RoomConnection> DevServer::connections() const
{
    return state_->connections();
}

int DevServer::openConnectionCount(int roomId) const
{
    int count = 0;
    // Closed connections stay listed with open false, so both conditions are needed.
    for (const RoomConnection& connection : state_->connections())
        count += connection.open && connection.roomId == roomId ? 1 : 0;
    return count;
}

void DevServer::clearRecords()
{
    state_->clearRecords();
}

int DevServer::pushFrame(int roomId, const QString& text)
{
    int count = 0;
    if (runner_)
        runner_->run([&] { count = runner_->listener()->rooms().send(roomId, text); });
    return count;
}

int DevServer::pushFrames(int roomId, const QStringList& texts)
{
    int count = 0;
    if (runner_) {
        // One run() for the whole list keeps other work of that thread from coming between the
        // texts. The count is overwritten, not summed: three texts to two connections answer 2,
        // and an empty list answers 0.
        runner_->run([&] {
            for (const QString& text : texts)
                count = runner_->listener()->rooms().send(roomId, text);
        });
    }
    return count;
}

bool DevServer::pushFrameToConnection(int connectionId, const QString& text)
{
    bool sent = false;
    if (runner_)
        runner_->run([&] { sent = runner_->listener()->rooms().sendToConnection(connectionId, text); });
    return sent;
}

int DevServer::pushFrameToUser(int roomId, int userId, const QString& text)
{
    int count = 0;
    if (runner_)
        runner_->run([&] { count = runner_->listener()->rooms().sendToUser(roomId, userId, text); });
    return count;
}

int DevServer::pushFramesEach(int roomId, const std::function<QStringList(int userId)>& textsFor)
{
    // textsFor runs on the server's thread while the caller waits, so it must not take a lock the
    // caller holds, or both would wait forever.
    int count = 0;
    if (runner_)
        runner_->run([&] { count = runner_->listener()->rooms().sendEach(roomId, textsFor); });
    return count;
}

RoomPresence DevServer::roomPresence(int roomId)
{
    RoomPresence presence;
    if (runner_)
        runner_->run([&] { presence = runner_->listener()->rooms().presence(roomId); });
    return presence;
}

int DevServer::endRoomLogins(const QString& token)
{
    int count = 0;
    if (runner_)
        runner_->run([&] { count = runner_->listener()->rooms().endLogins(token); });
    return count;
}

int DevServer::closeRoom(int roomId, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    int count = 0;
    if (runner_)
        runner_->run([&] { count = runner_->listener()->rooms().close(roomId, code, reason); });
    return count;
}

} // namespace luvo::devserver
