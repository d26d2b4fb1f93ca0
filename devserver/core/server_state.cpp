#include "devserver/core/server_state.h"

#include "devserver/core/http_message.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace luvo::devserver {

namespace {

bool isFunctionEntrance(const QString& path)
{
    return path == QLatin1String(kMainEntrancePath) || path == QLatin1String(kPaymentS0Path) ||
           path == QLatin1String(kPaymentS1Path) || path == QLatin1String(kPaymentEntrancePath);
}

// FuncTag arrives as a JSON text from plain requests and as a JSON number from the signed
// hand-built texts.
QString funcTagOf(const QJsonObject& parameter)
{
    const QJsonValue value = parameter.value(QLatin1String("FuncTag"));
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        if (number >= 0 && number < 1e15 && number == double(qint64(number)))
            text = QString::number(qint64(number));
    }
    for (QChar c : text) {
        if (!c.isDigit())
            return {};
    }
    return text;
}

std::optional<QJsonObject> parseObject(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Records are kept for tests; a long `make run` session must not grow without bound.
template <typename T>
void trimRecords(QList<T>& records, qsizetype limit)
{
    limit = qMax<qsizetype>(limit, 1);
    if (records.size() > limit)
        records.remove(0, records.size() - limit);
}

// What a WebSocket server needs of an upgrade request before it answers 101; checked here so
// that a request the socket server would refuse is answered and recorded with its real status.
std::optional<Reply> handshakeRefusal(const Request& request)
{
    const QByteArray version = findHeader(request.headers, "Sec-WebSocket-Version").trimmed();
    if (version != "13") {
        Reply reply = Reply::error(426, kTagCodeBadRequest, QStringLiteral("WebSocket version 13 required"));
        reply.headers.append(Header{"Sec-WebSocket-Version", "13"});
        return reply;
    }
    const auto key = QByteArray::fromBase64Encoding(findHeader(request.headers, "Sec-WebSocket-Key").trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != 16)
        return Reply::error(400, kTagCodeBadRequest, QStringLiteral("no valid Sec-WebSocket-Key"));
    // The socket server places the path under the Host's authority and refuses a handshake whose
    // address then has no host.
    QUrl address(QStringLiteral("ws://placeholder") + request.path);
    address.setAuthority(QString::fromLatin1(findHeader(request.headers, "Host").trimmed()), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return Reply::error(400, kTagCodeBadRequest, QStringLiteral("no valid Host"));
    return std::nullopt;
}

// The host and port a page's address or a Host header names (port 80 when none is given).
std::optional<std::pair<QString, int>> siteOf(const QByteArray& address)
{
    const QUrl url(QString::fromLatin1(address), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("http"))
        return std::nullopt;
    return std::make_pair(url.host().toLower(), url.port(80));
}

// A browser asks for a page's sake, of any address, in the very shape of the application's own
// requests (a form post, a WebSocket); but it says which page asked (Origin, Sec-Fetch-Site,
// Referer), and the application's requests name none. Whether the request comes from a page of
// another site, or of none ("null"); pages served here name this host and port. A request the
// browser makes by itself, not for a page (Sec-Fetch-Site "none": the in-app page opened with a
// posted form), names the null origin and is the application's own.
bool fromAnotherSite(const Request& request)
{
    const QByteArray fetchSite = findHeader(request.headers, "Sec-Fetch-Site").trimmed().toLower();
    if (fetchSite == "cross-site")
        return true;
    if (fetchSite == "none")
        return false;
    QByteArray page = findHeader(request.headers, "Origin").trimmed();
    if (page.isEmpty()) {
        page = findHeader(request.headers, "Referer").trimmed();
        if (page.isEmpty())
            return false;
    }
    const auto from = siteOf(page);
    const auto here = siteOf("http://" + findHeader(request.headers, "Host").trimmed());
    return !from || !here || *from != *here;
}

// A change (any method but GET, HEAD and OPTIONS) asked by a page of another site is refused.
std::optional<Reply> foreignPageRefusal(const Request& request)
{
    if (request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS")
        return std::nullopt;
    if (!fromAnotherSite(request))
        return std::nullopt;
    return Reply::error(403, kTagCodeForeignPage,
                        QStringLiteral("a page of another site may not change anything here"));
}

bool isLoopbackName(const QString& host)
{
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// A page of any site can have its own name point at 127.0.0.1 and then ask here as its own
// origin: the browser sends that name as the Host. Only the loopback names and the configured
// one are served; a request without a Host (HTTP/1.0) names none and is no page's.
std::optional<Reply> unknownHostRefusal(const Request& request, const QString& configured)
{
    const QByteArray host = findHeader(request.headers, "Host").trimmed();
    if (host.isNull())
        return std::nullopt;
    QUrl address;
    address.setAuthority(QString::fromLatin1(host), QUrl::StrictMode);
    const QString name = address.host(); // lower case, IPv6 without its brackets
    if (address.isValid() && !name.isEmpty() &&
        (isLoopbackName(name) || (!configured.isEmpty() && name == configured.toLower())))
        return std::nullopt;
    return Reply::error(421, kTagCodeUnknownHost, QStringLiteral("this server does not answer for that host"));
}

bool isCachedList(const QString& funcTag)
{
    return std::any_of(std::begin(kCachedListFuncTags), std::end(kCachedListFuncTags),
                       [&funcTag](const char* list) { return funcTag == QLatin1String(list); });
}

} // namespace

DevServer::State::State(const DevServerOptions& options) : options_(options)
{}

void DevServer::State::handleFunc(const QString& funcTag, Handler handler)
{
    std::lock_guard lock(mutex_);
    funcHandlers_[funcTag] = std::move(handler);
}

void DevServer::State::handlePath(const QString& path, Handler handler)
{
    std::lock_guard lock(mutex_);
    pathHandlers_[path] = std::move(handler);
}

void DevServer::State::handleFrame(int msgTag, FrameHandler handler)
{
    std::lock_guard lock(mutex_);
    frameHandlers_[msgTag] = std::move(handler);
}

void DevServer::State::handlePathPrefix(const QString& prefix, Handler handler)
{
    std::lock_guard lock(mutex_);
    prefixHandlers_[prefix] = std::move(handler);
}

void DevServer::State::followFrame(int msgTag, FrameHandler handler)
{
    std::lock_guard lock(mutex_);
    frameFollowers_[msgTag].push_back(std::move(handler));
}

void DevServer::State::addLoginFrames(const QString& service, LoginFrames frames)
{
    std::lock_guard lock(mutex_);
    loginFrames_[service] = std::move(frames);
}

bool DevServer::State::claim(const QString& key, const QString& service)
{
    std::lock_guard lock(mutex_);
    const auto [it, added] = holders_.try_emplace(key, service);
    if (added || it->second == service)
        return true;
    if (registrationError_.isEmpty())
        registrationError_ = QStringLiteral("%1 is held by %2; %3 registered it too").arg(key, it->second, service);
    return false;
}

QString DevServer::State::registrationError() const
{
    std::lock_guard lock(mutex_);
    return registrationError_;
}

void DevServer::State::queueFuncReply(const QString& funcTag, Reply reply)
{
    std::lock_guard lock(mutex_);
    funcQueue_[funcTag].push_back(std::move(reply));
}

void DevServer::State::queuePathReply(const QString& path, Reply reply)
{
    std::lock_guard lock(mutex_);
    pathQueue_[path].push_back(std::move(reply));
}

void DevServer::State::installDefaults(std::map<QString, Handler> funcs, std::map<QString, Handler> paths)
{
    std::lock_guard lock(mutex_);
    defaultFuncHandlers_ = std::move(funcs);
    defaultPathHandlers_ = std::move(paths);
}

Handler DevServer::State::findHandler(const std::map<QString, Handler>& handlers,
                                      const std::map<QString, Handler>& defaults, const QString& key) const
{
    std::lock_guard lock(mutex_);
    if (const auto it = handlers.find(key); it != handlers.end())
        return it->second;
    if (const auto it = defaults.find(key); it != defaults.end())
        return it->second;
    return {};
}

Handler DevServer::State::prefixHandler(const QString& path) const
{
    std::lock_guard lock(mutex_);
    // The longest prefix wins; keys sort so that a longer one follows its own prefix.
    Handler found;
    for (const auto& [prefix, handler] : prefixHandlers_) {
        if (path.startsWith(prefix))
            found = handler;
    }
    return found;
}

Reply DevServer::State::route(Request& request)
{
    std::optional<Reply> refusal = unknownHostRefusal(request, options_.hostName);
    if (!refusal)
        refusal = foreignPageRefusal(request);
    if (refusal) {
        request.status = refusal->status;
        record(request);
        return *refusal;
    }
    Reply reply = pickReply(request);
    // A success for a change the state could not keep would be a lie the next start finds out.
    if ((!request.funcTag.isEmpty() || (request.method != "GET" && request.method != "HEAD")) && !afterAnswer(true))
        reply = Reply::error(503, kTagCodeNotKept, QStringLiteral("the change could not be kept; nothing changed"));
    request.status = reply.dropConnection ? 0 : reply.status;
    record(request);
    return reply;
}

int DevServer::State::attachKeeper(Keeper keeper)
{
    std::function<void()> pause;
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        if (!keepers_.empty())
            pause = keepers_.back().second.paused;
        id = nextKeeperId_++;
        keepers_.emplace_back(id, std::move(keeper));
    }
    if (pause)
        pause();
    return id;
}

void DevServer::State::detachKeeper(int id)
{
    std::function<void()> resume;
    {
        std::lock_guard lock(mutex_);
        const auto it =
            std::find_if(keepers_.begin(), keepers_.end(), [id](const auto& keeper) { return keeper.first == id; });
        if (it == keepers_.end())
            return;
        const bool wasTheServers = std::next(it) == keepers_.end();
        keepers_.erase(it);
        if (wasTheServers && !keepers_.empty())
            resume = keepers_.back().second.resumed;
    }
    if (resume)
        resume();
}

void DevServer::State::keep(KeptArea area)
{
    std::function<void(const KeptArea&)> added;
    {
        std::lock_guard lock(mutex_);
        keptAreas_[area.name] = area;
        if (!keepers_.empty())
            added = keepers_.back().second.areaAdded;
    }
    if (added)
        added(area);
}

std::vector<KeptArea> DevServer::State::keptAreas() const
{
    std::lock_guard lock(mutex_);
    std::vector<KeptArea> areas;
    for (const auto& [name, area] : keptAreas_)
        areas.push_back(area);
    return areas;
}

void DevServer::State::setRoomLoginCheck(std::function<bool(const QJsonObject& login)> check)
{
    std::lock_guard lock(mutex_);
    roomLoginCheck_ = std::move(check);
}

bool DevServer::State::roomLoginStands(const QJsonObject& login) const
{
    std::function<bool(const QJsonObject&)> check;
    {
        std::lock_guard lock(mutex_);
        check = roomLoginCheck_;
    }
    return !check || check(login);
}

bool DevServer::State::afterAnswer(bool refusable) const
{
    std::function<bool(bool)> hook;
    {
        std::lock_guard lock(mutex_);
        if (!keepers_.empty())
            hook = keepers_.back().second.afterAnswer;
    }
    return !hook || hook(refusable);
}

void DevServer::State::recordRejected(Request& request)
{
    record(request);
}

Reply DevServer::State::pickReply(Request& request)
{
    std::optional<Reply> refusal;
    if (isFunctionEntrance(request.path))
        refusal = readEntrance(request);
    else if (request.path.startsWith(QLatin1String(kCdnPrefix)))
        refusal = readCachedList(request);

    if (std::optional<Reply> queued = takeQueued(pathQueue_, request.path))
        return *queued;
    if (const Handler handler = findHandler(pathHandlers_, defaultPathHandlers_, request.path))
        return handler(request);
    if (const Handler handler = prefixHandler(request.path))
        return handler(request);
    if (refusal)
        return *refusal;
    if (request.funcTag.isEmpty())
        return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such path: ") + request.path);

    if (std::optional<Reply> queued = takeQueued(funcQueue_, request.funcTag))
        return *queued;
    if (const Handler handler = findHandler(funcHandlers_, defaultFuncHandlers_, request.funcTag))
        return handler(request);
    return Reply::error(404, kTagCodeUnknownFunction, QStringLiteral("unknown FuncTag ") + request.funcTag);
}

std::optional<Reply> DevServer::State::readEntrance(Request& request) const
{
    if (request.method != "POST")
        return Reply::error(405, kTagCodeMethodNotAllowed, QStringLiteral("the entrances take POST only"));

    // The carrier variant of the client posts "parameter=" and the JSON without escaping it,
    // so a body that fails as a form, or whose field is no JSON, is tried once as that form.
    const auto readUnescaped = [&request]() -> bool {
        static const QByteArray prefix("parameter=");
        if (!request.body.startsWith(prefix))
            return false;
        const std::optional<QJsonObject> object = parseObject(request.body.sliced(prefix.size()));
        if (!object)
            return false;
        request.parameter = *object;
        request.parameterText = QString::fromUtf8(request.body.sliced(prefix.size()));
        return true;
    };

    if (!request.formError.isEmpty()) {
        if (!readUnescaped())
            return Reply::error(400, kTagCodeBadForm, request.formError);
    } else {
        const QString text = request.formValue(u"parameter");
        if (text.isNull())
            return Reply::error(400, kTagCodeMissingFuncTag, QStringLiteral("no \"parameter\" field"));
        if (const std::optional<QJsonObject> object = parseObject(text.toUtf8())) {
            request.parameter = *object;
            request.parameterText = text;
        } else if (!readUnescaped()) {
            return Reply::error(400, kTagCodeInvalidJson, QStringLiteral("\"parameter\" is not a JSON object"));
        }
    }
    request.funcTag = funcTagOf(request.parameter);
    if (request.funcTag.isEmpty())
        return Reply::error(400, kTagCodeMissingFuncTag, QStringLiteral("\"parameter\" has no FuncTag"));
    return std::nullopt;
}

std::optional<Reply> DevServer::State::readCachedList(Request& request) const
{
    if (request.method != "GET" && request.method != "HEAD")
        return Reply::error(405, kTagCodeMethodNotAllowed, QStringLiteral("the CDN takes GET only"));
    const QStringView rest = QStringView(request.path).sliced(qstrlen(kCdnPrefix) - 1);
    const std::optional<CachedListPath> list = parseCachedListPath(rest);
    if (!list || !isCachedList(list->funcTag))
        return Reply::error(404, kTagCodeNotFound, QStringLiteral("no such path: ") + request.path);
    request.funcTag = list->funcTag;
    request.parameter = list->params;
    request.parameterText = rest.toString();
    return std::nullopt;
}

bool DevServer::State::acceptRoomSocket(Request& request, int* roomId, Reply* refusal)
{
    const QLatin1String prefix(kRoomSocketPrefix);
    bool ok = request.path.startsWith(prefix);
    const QStringView digits = QStringView(request.path).sliced(ok ? prefix.size() : 0);
    for (QChar c : digits)
        ok = ok && c.isDigit();
    const int id = ok ? digits.toInt(&ok) : 0;
    if (!ok) {
        *refusal = Reply::error(404, kTagCodeNotFound, QStringLiteral("no room socket at ") + request.path);
        return false;
    }
    std::optional<Reply> refused = handshakeRefusal(request);
    if (!refused)
        refused = unknownHostRefusal(request, options_.hostName);
    // A page's script may open a socket to any address, and the browser sends the user's nothing
    // with it, but the login frame it writes may name anyone: a page of another site gets none.
    if (!refused && fromAnotherSite(request))
        refused = Reply::error(403, kTagCodeForeignPage, QStringLiteral("a page of another site may not open a room"));
    if (refused) {
        *refusal = *refused;
        return false;
    }
    *roomId = id;
    request.status = 101;
    record(request);
    return true;
}

int DevServer::State::openConnection(int roomId, const QUrl& url)
{
    std::lock_guard lock(mutex_);
    RoomConnection connection;
    connection.id = nextConnectionId_++;
    connection.roomId = roomId;
    connection.url = url;
    connections_.append(connection);
    return connection.id;
}

void DevServer::State::closeConnection(int connectionId, int closeCode, const QString& reason, bool byServer)
{
    std::lock_guard lock(mutex_);
    for (RoomConnection& connection : connections_) {
        if (connection.id == connectionId && connection.open) {
            connection.open = false;
            connection.closeCode = closeCode;
            connection.closeReason = reason;
            connection.closedByServer = byServer;
        }
    }
}

void DevServer::State::recordFrame(const RoomFrame& frame)
{
    std::lock_guard lock(mutex_);
    frames_.append(frame);
    trimRecords(frames_, options_.maxRecords);
}

FrameHandler DevServer::State::frameHandler(int msgTag) const
{
    std::lock_guard lock(mutex_);
    const auto it = frameHandlers_.find(msgTag);
    return it == frameHandlers_.end() ? FrameHandler() : it->second;
}

std::vector<FrameHandler> DevServer::State::frameFollowers(int msgTag) const
{
    std::lock_guard lock(mutex_);
    const auto it = frameFollowers_.find(msgTag);
    return it == frameFollowers_.end() ? std::vector<FrameHandler>() : it->second;
}

std::vector<LoginFrames> DevServer::State::loginFrames() const
{
    std::lock_guard lock(mutex_);
    std::vector<LoginFrames> frames;
    for (const auto& [service, contribution] : loginFrames_)
        frames.push_back(contribution);
    return frames;
}

QList<Request> DevServer::State::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

qsizetype DevServer::State::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

QList<RoomFrame> DevServer::State::frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

QList<RoomConnection> DevServer::State::connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void DevServer::State::clearRecords()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    frames_.clear();
    connections_.removeIf([](const RoomConnection& connection) { return !connection.open; });
}

std::optional<Reply> DevServer::State::takeQueued(std::map<QString, std::deque<Reply>>& queues, const QString& key)
{
    std::lock_guard lock(mutex_);
    const auto it = queues.find(key);
    if (it == queues.end() || it->second.empty())
        return std::nullopt;
    Reply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
}

void DevServer::State::record(Request& request)
{
    {
        std::lock_guard lock(mutex_);
        request.id = nextRequestId_++;
        requests_.append(request);
        trimRecords(requests_, options_.maxRecords);
    }
    if (options_.logRequests) {
        // Method, path and FuncTag only: bodies and queries carry tokens.
        const QByteArray line = request.method + ' ' + request.path.toUtf8() +
                                (request.funcTag.isEmpty() ? QByteArray() : " FuncTag " + request.funcTag.toUtf8()) +
                                " -> " + QByteArray::number(request.status);
        std::fprintf(stderr, "luvo-devserver: %s\n", line.constData());
    }
}

} // namespace luvo::devserver
