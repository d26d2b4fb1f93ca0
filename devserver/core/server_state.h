// The devserver's shared state: handlers, scripted replies and records, guarded by one mutex,
// and the routing of requests. Configuration and record reads come from any thread; routing
// and connection bookkeeping run on the server's thread. Handlers are called without the
// lock held, so they may call back into the server.
#pragma once

#include "devserver/devserver.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace luvo::devserver {

class DevServer::State {
public:
    explicit State(const DevServerOptions& options);

    const DevServerOptions& options() const { return options_; }
    void setPort(quint16 port) { port_ = port; }
    quint16 port() const { return port_; }

    // Configuration (any thread).
    void handleFunc(const QString& funcTag, Handler handler);
    void handlePath(const QString& path, Handler handler);
    void handleFrame(int msgTag, FrameHandler handler);
    void handlePathPrefix(const QString& prefix, Handler handler);
    void followFrame(int msgTag, FrameHandler handler);
    void addLoginFrames(const QString& service, LoginFrames frames);
    // Holds `key` ("FuncTag 10005013", "path /x", ...) for `service`: true when it was free or
    // the service's own; otherwise false, and the first such refusal is kept as the error.
    bool claim(const QString& key, const QString& service);
    QString registrationError() const;
    void queueFuncReply(const QString& funcTag, Reply reply);
    void queuePathReply(const QString& path, Reply reply);
    // Handlers used when no registered handler serves a key: the seed-data functions and the
    // room-entry lookup. Registered handlers always win, whenever they were registered.
    void installDefaults(std::map<QString, Handler> funcs, std::map<QString, Handler> paths);

    // Requests (server thread). route() fills the request's entrance fields, picks the reply
    // and records the request with the status it answers.
    Reply route(Request& request);
    void recordRejected(Request& request);
    // Whether an upgrade request names a room socket; sets *roomId, or *refusal when not.
    bool acceptRoomSocket(Request& request, int* roomId, Reply* refusal);

    // Room connections (server thread).
    int openConnection(int roomId, const QUrl& url);
    void closeConnection(int connectionId, int closeCode, const QString& reason, bool byServer);
    void recordFrame(const RoomFrame& frame);
    FrameHandler frameHandler(int msgTag) const;
    std::vector<FrameHandler> frameFollowers(int msgTag) const;
    // The services' login frames, in the order of the services' names.
    std::vector<LoginFrames> loginFrames() const;

    // Records (any thread).
    QList<Request> requests() const;
    qsizetype requestCount() const;
    QList<RoomFrame> frames() const;
    QList<RoomConnection> connections() const;
    void clearRecords();

    // The state keepers (DevServer::attachKeeper), the last attached the server's, and the kept
    // areas the services registered. Hooks are called without the lock held.
    int attachKeeper(Keeper keeper);
    void detachKeeper(int id);
    void keep(KeptArea area);
    std::vector<KeptArea> keptAreas() const;
    // The server's keeper's hook run after an answer that may have changed something (server
    // thread): false when the change was refused.
    bool afterAnswer(bool refusable) const;
    void setRoomLoginCheck(std::function<bool(const QJsonObject& login)> check);
    bool roomLoginStands(const QJsonObject& login) const;

private:
    Reply pickReply(Request& request);
    Handler prefixHandler(const QString& path) const;
    std::optional<Reply> readEntrance(Request& request) const;
    std::optional<Reply> readCachedList(Request& request) const;
    Handler findHandler(const std::map<QString, Handler>& handlers, const std::map<QString, Handler>& defaults,
                        const QString& key) const;
    std::optional<Reply> takeQueued(std::map<QString, std::deque<Reply>>& queues, const QString& key);
    void record(Request& request);

    const DevServerOptions options_;
    std::atomic<quint16> port_{0};

    mutable std::mutex mutex_;
    std::map<QString, Handler> funcHandlers_;
    std::map<QString, Handler> pathHandlers_;
    std::map<QString, Handler> defaultFuncHandlers_;
    std::map<QString, Handler> defaultPathHandlers_;
    std::map<int, FrameHandler> frameHandlers_;
    std::map<int, std::vector<FrameHandler>> frameFollowers_;
    std::map<QString, LoginFrames> loginFrames_; // service -> its frames
    std::map<QString, Handler> prefixHandlers_;
    std::map<QString, QString> holders_; // key -> service
    QString registrationError_;
    std::map<QString, std::deque<Reply>> funcQueue_;
    std::map<QString, std::deque<Reply>> pathQueue_;
    QList<Request> requests_;
    QList<RoomFrame> frames_;
    QList<RoomConnection> connections_;
    int nextRequestId_ = 1;
    int nextConnectionId_ = 1;
    std::vector<std::pair<int, Keeper>> keepers_; // attached, the server's last
    int nextKeeperId_ = 1;
    std::map<QString, KeptArea> keptAreas_; // by area name
    std::function<bool(const QJsonObject& login)> roomLoginCheck_;
};

} // namespace luvo::devserver
