#include "devserver/core/http_connection.h"

#include "devserver/core/http_message.h"

#include <optional>

namespace luvo::devserver {

namespace {

// Room for the whole head plus some body, so a peek can always see a complete head while
// the socket never buffers more than this from the kernel.
constexpr qsizetype kReadSlack = 64 * 1024;

bool hasToken(QByteArrayView list, QByteArrayView token)
{
    for (QByteArrayView item : list.toByteArray().split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void decodeBodyForm(Request& request)
{
    if (request.body.isEmpty())
        return;
    const QByteArray type = findHeader(request.headers, "Content-Type").toLower();
    if (!type.isEmpty() && !type.startsWith("application/x-www-form-urlencoded")) {
        request.formError = QStringLiteral("body is not a URL-encoded form");
        return;
    }
    decodeForm(request.body, &request.form, &request.formError);
}

// The body's length from the Content-Length header: 0 without one, none when it is not a plain
// decimal number or when several headers disagree.
std::optional<qsizetype> contentLength(const QList<Header>& headers)
{
    const QByteArray text = findHeader(headers, "Content-Length");
    if (text.isNull())
        return 0;
    bool ok = text.size() <= 18 && !text.isEmpty();
    for (char c : text)
        ok = ok && c >= '0' && c <= '9';
    for (const Header& header : headers) {
        if (header.name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            ok = ok && header.value == text;
    }
    if (!ok)
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const DevServerOptions& limits, HttpConnectionHooks hooks,
                               QObject* parent)
    : QObject(parent), socket_(socket), limits_(limits), hooks_(std::move(hooks))
{
    socket->setParent(this);
    socket->setReadBufferSize(limits_.maxHeadBytes + kReadSlack);
    replyTimer_.setSingleShot(true);
    connect(&replyTimer_, &QTimer::timeout, this, [this] {
        if (phase_ != Phase::AwaitingReply)
            return;
        phase_ = Phase::Head;
        send(pendingReply_);
        process();
    });
    // A client that holds a connection without finishing a request would keep its socket and
    // buffers for ever; only the wait for a delayed reply of ours does not count.
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(limits_.idleTimeout);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::AwaitingReply)
            idleTimer_.start();
        else
            abort();
    });
    idleTimer_.start();
    connect(socket, &QTcpSocket::readyRead, &idleTimer_, qOverload<>(&QTimer::start));
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

HttpConnection::~HttpConnection()
{
    if (socket_)
        socket_->abort();
}

void HttpConnection::abort()
{
    replyTimer_.stop();
    idleTimer_.stop();
    phase_ = Phase::Closing;
    if (socket_)
        socket_->abort();
    socket_.clear(); // still our child; goes with us
    deleteLater();
}

void HttpConnection::process()
{
    while (socket_) {
        switch (phase_) {
        case Phase::Head:
            if (!readHead())
                return;
            break;
        case Phase::Body:
            readBody();
            if (phase_ == Phase::Body)
                return;
            break;
        case Phase::AwaitingReply: return;
        case Phase::Draining: {
            const qint64 skipped = socket_->skip(qMin(drainRemaining_, socket_->bytesAvailable()));
            drainRemaining_ -= qMax<qint64>(skipped, 0);
            if (drainRemaining_ <= 0)
                closeWhenWritten();
            return;
        }
        case Phase::Closing: socket_->readAll(); return;
        }
    }
}

bool HttpConnection::readHead()
{
    // Blank lines before a request line are allowed and ignored.
    while (socket_->peek(2) == "\r\n")
        socket_->skip(2);
    if (socket_->bytesAvailable() == 0)
        return false;

    const QByteArray buffered = socket_->peek(limits_.maxHeadBytes + 4);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0 || end > limits_.maxHeadBytes) {
        if (end >= 0 || buffered.size() >= limits_.maxHeadBytes + 4)
            reject(431, kTagCodeTooLarge, QStringLiteral("request head over %1 bytes").arg(limits_.maxHeadBytes));
        return false;
    }

    QString error;
    const std::optional<RequestHead> head = parseRequestHead(QByteArrayView(buffered).first(end), &error);
    current_ = Request{};
    if (!head) {
        reject(400, kTagCodeBadRequest, error);
        return false;
    }
    current_.method = head->method;
    current_.target = head->target;
    current_.version = head->version;
    current_.headers = head->headers;
    const qsizetype question = head->target.indexOf('?');
    current_.path = QString::fromLatin1(question < 0 ? head->target : head->target.first(question));
    if (question >= 0)
        decodeForm(QByteArrayView(head->target).sliced(question + 1), &current_.query, &current_.queryError);

    const QByteArray connection = findHeader(current_.headers, "Connection");
    keepAlive_ = current_.version == "HTTP/1.1" ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");

    if (current_.method == "GET" && hasToken(findHeader(current_.headers, "Upgrade"), "websocket"))
        return upgrade(end);

    if (current_.hasHeader("Transfer-Encoding")) {
        reject(501, kTagCodeNotImplemented, QStringLiteral("request bodies must carry Content-Length"));
        return false;
    }
    const std::optional<qsizetype> length = contentLength(current_.headers);
    if (!length) {
        reject(400, kTagCodeBadRequest, QStringLiteral("invalid Content-Length"));
        return false;
    }
    socket_->skip(end + 4);

    const bool expectsContinue = hasToken(findHeader(current_.headers, "Expect"), "100-continue");
    if (*length > limits_.maxBodyBytes) {
        // A client waiting for "100 Continue" has sent no body; any other is sending it now,
        // and reading it away first lets the refusal reach the client instead of a reset.
        const qsizetype drain = expectsContinue ? 0 : qMin(*length, 4 * limits_.maxBodyBytes + kReadSlack);
        reject(413, kTagCodeTooLarge, QStringLiteral("request body over %1 bytes").arg(limits_.maxBodyBytes), drain);
        return phase_ == Phase::Draining;
    }
    if (*length > 0 && expectsContinue)
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    current_.body.reserve(*length);
    bodyRemaining_ = *length;
    phase_ = Phase::Body;
    return true;
}

// A WebSocket upgrade: the hooks take the socket (this connection goes), or refuse it with a reply
// after which the connection reads the next request.
bool HttpConnection::upgrade(qsizetype headEnd)
{
    Reply refusal;
    if (hooks_.upgrade(socket_, current_, &refusal)) {
        idleTimer_.stop();
        socket_ = nullptr;
        deleteLater();
        return false;
    }
    socket_->skip(headEnd + 4);
    current_.status = refusal.status;
    hooks_.recordRejected(current_);
    send(refusal);
    return phase_ == Phase::Head;
}

void HttpConnection::readBody()
{
    if (bodyRemaining_ > 0) {
        const QByteArray chunk = socket_->read(qMin(bodyRemaining_, socket_->bytesAvailable()));
        current_.body += chunk;
        bodyRemaining_ -= chunk.size();
        if (bodyRemaining_ > 0)
            return;
    }
    dispatch();
}

void HttpConnection::dispatch()
{
    decodeBodyForm(current_);
    const Reply reply = hooks_.route(current_);
    if (reply.delay.count() > 0) {
        phase_ = Phase::AwaitingReply;
        pendingReply_ = reply;
        replyTimer_.start(reply.delay);
        return;
    }
    phase_ = Phase::Head;
    send(reply);
}

void HttpConnection::send(const Reply& reply)
{
    if (!socket_)
        return;
    if (reply.dropConnection) {
        abort();
        return;
    }
    const QByteArray bytes = serializeResponse(reply, keepAlive_, current_.method == "HEAD");
    if (reply.stallAfterBytes >= 0) {
        // The connection stays open and silent until the client gives up (or the idle timer).
        const qsizetype head = bytes.size() - reply.body.size();
        socket_->write(bytes.left(head + qMin(reply.stallAfterBytes, reply.body.size())));
        phase_ = Phase::Closing;
        return;
    }
    socket_->write(bytes);
    if (!keepAlive_)
        closeWhenWritten();
}

void HttpConnection::reject(int status, int tagCode, const QString& message, qsizetype drainBytes)
{
    current_.status = status;
    hooks_.recordRejected(current_);
    keepAlive_ = false;
    socket_->write(serializeResponse(Reply::error(status, tagCode, message), false, false));
    if (drainBytes > 0) {
        phase_ = Phase::Draining;
        drainRemaining_ = drainBytes;
        return;
    }
    socket_->readAll();
    closeWhenWritten();
}

void HttpConnection::closeWhenWritten()
{
    phase_ = Phase::Closing;
    if (socket_)
        socket_->disconnectFromHost();
}

} // namespace luvo::devserver
