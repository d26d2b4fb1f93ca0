// Local stand-in for the servers the application talks to: the JSON API (main entrance,
// payment entrances, cached lists on the CDN path), the room-entry lookup and the room
// WebSocket, all on one loopback port.
//
// The server runs on a thread of its own, so code under test may block its own thread on a
// synchronous request and still be answered. Every public method of DevServer may be called
// from any thread. Handlers run on the server's thread: they must not block and must guard
// whatever they share with the test.
#pragma once

#include "devserver/state/kept_records.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocketProtocol>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace luvo::devserver {

class StateKeeper;

// TagCode values of the devserver's own error replies. They lie outside the ranges the real
// functions use, so a test can tell a devserver refusal from a scripted function result.
inline constexpr int kTagCodeSuccess = 0;
inline constexpr int kTagCodeBadRequest = 90000400;      // malformed HTTP, query or path
inline constexpr int kTagCodeBadForm = 90000401;         // body is not a valid URL-encoded form
inline constexpr int kTagCodeInvalidJson = 90000402;     // "parameter" is not a JSON object
inline constexpr int kTagCodeMissingFuncTag = 90000403;  // no "parameter" or no FuncTag in it
inline constexpr int kTagCodeUnknownFunction = 90000404; // no handler for the FuncTag
inline constexpr int kTagCodeNotFound = 90000405;        // unknown path, or no such record
inline constexpr int kTagCodeMethodNotAllowed = 90000406;
inline constexpr int kTagCodeForeignPage = 90000408;    // a change asked by a page of another site
inline constexpr int kTagCodeTooLarge = 90000413;       // head or body over the limit
inline constexpr int kTagCodeUnknownHost = 90000421;    // a Host that is neither a loopback name nor the configured one
inline constexpr int kTagCodeNotImplemented = 90000501; // e.g. chunked request bodies
inline constexpr int kTagCodeNotKept = 90000503;        // the change could not be written: nothing changed
// The same refusal of a room frame's change, answered on its connection as {"MsgTag": 90000503,
// "desc": "..."}: the room shows the "desc" and heard nothing of the change.
inline constexpr int kMsgTagNotKept = kTagCodeNotKept;
// That frame, with the room's words for what did not happen.
QString notKeptFrame(const QString& desc);

// Fixed paths. The room-entry lookup is a GET of "/" with the query
// roomId, userId, platform and softVersion; room sockets live under "/room/<roomId>".
inline constexpr char kMainEntrancePath[] = "/viHall/entrance";
inline constexpr char kPaymentS0Path[] = "/api8/s0";
inline constexpr char kPaymentS1Path[] = "/api8/s1";
inline constexpr char kPaymentEntrancePath[] = "/api8/entrance";
inline constexpr char kCdnPrefix[] = "/CDN/output/";
// The functions a cached-list path may name: the lists the CDN publishes (hall parts, room lists,
// catalogues, activities, rankings, the weeks' gift stars, a host's fans). They only read; any
// other function is not served there, since a GET is asked by any page without a check.
inline constexpr const char* kCachedListFuncTags[] = {"20010301", "10002002", "20010303", "20010302", "10002006",
                                                      "10002004", "10002009", "10002010", "10003013"};
inline constexpr char kRoomEntryPath[] = "/";
inline constexpr char kRoomSocketPrefix[] = "/room/";

struct Header {
    QByteArray name;  // as sent
    QByteArray value; // without surrounding white space
    bool operator==(const Header&) const = default;
};

struct FormField {
    QString name;
    QString value;
    bool operator==(const FormField&) const = default;
};

// One HTTP request as the server received it, also what handlers are given.
struct Request {
    int id = 0;             // order of arrival, from 1
    QByteArray method;      // "GET", "POST", ...
    QByteArray target;      // request target as sent: path and query
    QByteArray version;     // "HTTP/1.1"
    QString path;           // target up to '?', not percent-decoded
    QList<Header> headers;  // in the order sent
    QByteArray body;        // raw body bytes (empty when rejected before reading it)
    QList<FormField> query; // decoded query items
    QString queryError;     // why the query could not be decoded; empty when it could
    QList<FormField> form;  // decoded fields of a URL-encoded body
    QString formError;      // why the body is not a valid form; empty when it is
    // Entrances and cached lists: the FuncTag and the function's arguments (the JSON of the
    // "parameter" field, or the name-value pairs of a cached-list path).
    QString funcTag;
    QJsonObject parameter;
    QString parameterText; // the exact text the JSON was read from
    int status = 0;        // the status code answered (101 for a room socket)

    // First header of that name, compared without regard to case; null when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // First field of that name; a null QString when absent.
    QString formValue(QStringView name) const;
    QString queryValue(QStringView name) const;
};

// What the server answers. Handlers return one; tests queue them.
struct Reply {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<Header> headers; // further headers; values holding CR or LF are dropped
    QByteArray body;
    std::chrono::milliseconds delay{0}; // wait this long before answering
    bool dropConnection = false;        // close the connection without answering (transport failure)
    // Send the head (announcing the whole body) and this many bytes of the body, then nothing
    // more: a server gone quiet mid-download. Negative: the whole reply.
    qsizetype stallAfterBytes = -1;

    static Reply json(const QJsonObject& object, int status = 200);
    // {"TagCode": 0} merged with the given fields.
    static Reply success(const QJsonObject& fields = {});
    // {"TagCode": tagCode, "message": message}.
    static Reply error(int status, int tagCode, const QString& message);
    static Reply raw(QByteArray body, QByteArray contentType, int status = 200);
    static Reply dropped();
    Reply& after(std::chrono::milliseconds wait)
    {
        delay = wait;
        return *this;
    }
};

enum class FrameDirection { FromClient, ToClient };

// One WebSocket message on a room connection, in either direction.
struct RoomFrame {
    int connectionId = 0;
    int roomId = 0;
    // Whom the connection logged in as: the user id of its last room login that stood (the login
    // frame itself carries it); 0 for a guest, or before any login.
    int userId = 0;
    FrameDirection direction = FrameDirection::FromClient;
    QString text;        // a text message
    bool binary = false; // a binary message: its bytes are in data
    QByteArray data;
};

// One room WebSocket connection, open or closed.
struct RoomConnection {
    int id = 0;
    int roomId = 0;
    QUrl url; // the address the client asked for
    bool open = true;
    bool closedByServer = false;
    int closeCode = 0; // the close code once closed
    QString closeReason;
};

// Who is in a room now: the users its open connections logged in as, each once, in the order they
// came, and the connections without a login that stood (guests).
struct RoomPresence {
    QList<int> userIds;
    int guests = 0;
};

using Handler = std::function<Reply(const Request&)>;
// Called for each text frame from a client whose JSON carries that "MsgTag"; the texts
// returned are sent back on the same connection, in order.
using FrameHandler = std::function<QStringList(const RoomFrame& frame, const QJsonObject& json)>;
// A service's frames after a room login (10010201): given the login and what its holder answered
// (empty when the holder stayed silent), the texts to send next on the same connection.
using LoginFrames =
    std::function<QStringList(const RoomFrame& frame, const QJsonObject& login, const QStringList& answered)>;

struct DevServerOptions {
    QString seedDir;                    // rooms.json, users.json, gifts.json; empty: no seed data
    qsizetype maxHeadBytes = 16 * 1024; // request line and headers
    qsizetype maxBodyBytes = 1024 * 1024;
    qsizetype maxFrameBytes = 1024 * 1024;
    qsizetype maxRecords = 20000;                 // requests and frames kept, each a ring of the latest
    std::chrono::milliseconds idleTimeout{60000}; // a connection silent this long while a
                                                  // request is due (or half read) is closed
    bool logRequests = false;                     // one line per request on standard error (no bodies)
    // Where the rooms' streams are published, "rtmp://host:port/app": a room without its own
    // "mediaAddress" in the seed is answered with "<mediaBase>/<roomId>". Empty: the seed's
    // address only.
    QString mediaBase;

    // A name besides the loopback ones ("localhost", "*.localhost", 127.0.0.0/8, ::1) that the
    // server is reached by; a request whose Host names any other is refused, so that a page whose
    // name was made to point at this machine cannot use it. Empty: the loopback names only.
    QString hostName;
    // The check mode of the services' lasting records (tests turn it on): the server keeps them in
    // memory as a state folder would (state/state_keeper.h), and after every write reads each kept
    // area whole and compares it with what was written. A record that differs was changed by a
    // service that did not name it (KeptTouches), a change the next start would lose: it is told
    // here, naming the area and the record. Empty: off, unless the environment sets
    // LUVO_DEVSERVER_CHECK_KEPT (the tests' main does, for every luvo-devserver a test starts): then
    // the difference is printed and the process aborts.
    std::function<void(const QString& difference)> keptCheck;
    // The seed folder of the source tree this library was built from.
    static QString defaultSeedDir();
};

class DevServer {
public:
    class Service;

    explicit DevServer(DevServerOptions options = {});
    ~DevServer(); // stops the server
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Loads the seed data, installs the default handlers and listens on 127.0.0.1 (port 0:
    // a free port). Blocks until listening or failed; errorString() says why it failed.
    bool start(quint16 port = 0);
    // Closes every connection and the listening socket and ends the server's thread.
    void stop();
    bool isRunning() const;
    QString errorString() const;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by the path.
    QUrl httpUrl(const QString& path = QStringLiteral("/")) const;
    // "ws://127.0.0.1:<port>/room/<roomId>"
    QUrl roomSocketUrl(int roomId) const;

    // A test's own handlers, taking over on purpose from whatever serves the key (a default or a
    // service); services register through service() instead. A later call for the same key
    // replaces the earlier one. handleFunc serves a FuncTag on the main and payment entrances and
    // on the cached-list paths; handlePath serves one exact path (without query) for any method
    // and comes first.
    void handleFunc(const QString& funcTag, Handler handler);
    void handlePath(const QString& path, Handler handler);
    void handleFrame(int msgTag, FrameHandler handler);
    // The handler frames of `msgTag` go to now (a registered one, else the default once started);
    // empty when there is none. The followers' replies come after its own.
    FrameHandler frameHandler(int msgTag) const;

    // The registrations of the service `name` (see Service).
    Service service(const QString& name);
    // The first refused registration ("FuncTag 10005013 is held by SeatService; GiftService
    // registered it too"); empty when none was refused.
    QString registrationError() const;

    // Scripted replies: each is used once, first in first out, before any handler.
    void queueFuncReply(const QString& funcTag, Reply reply);
    void queuePathReply(const QString& path, Reply reply);

    // Records, as snapshots.
    QList<Request> requests() const;
    QList<Request> requestsForFunc(const QString& funcTag) const;
    QList<Request> requestsForPath(const QString& path) const;
    qsizetype requestCount() const;
    QList<RoomFrame> frames() const;
    QList<RoomFrame> framesFromClients(int roomId) const;
    QList<RoomConnection> connections() const;
    int openConnectionCount(int roomId) const;
    void clearRecords(); // requests and frames; open connections stay listed

    // The services' lasting records, each area as its service registered it (Service::keep).
    std::vector<KeptArea> keptAreas() const;
    // The check mode's reporter (DevServerOptions::keptCheck, or the environment's); empty when off.
    std::function<void(const QString& difference)> keptCheck() const;

    // The state keeper's hold on the server (state/state_keeper.h). The keeper attached last is the
    // server's: `afterAnswer` is called on the server's thread after each request that names a
    // function or may change something (any method but GET and HEAD) and each room frame from a
    // client, once its answer is made and before it goes out, and writes what changed there
    // (`refusable`: the answer may still be turned into a failure, as a request's may; a room
    // frame's changes were heard by the room already); it answers false when the request's change
    // could not be kept and was taken back: the request is then answered 503 with kTagCodeNotKept.
    // `areaAdded` is handed each area registered after it attached. The keeper it took over from
    // is paused (`paused`) until it detaches, then resumed (`resumed`): a state folder's keeper
    // takes over from the check mode's, which goes on when it ends.
    struct Keeper {
        std::function<bool(bool refusable)> afterAnswer;
        std::function<void(const KeptArea& area)> areaAdded;
        std::function<void()> paused;
        std::function<void()> resumed;
    };
    // Answers the id to detach it with.
    int attachKeeper(Keeper keeper);
    void detachKeeper(int id);
    // Writes what changed so far at once, as a request's change: false when it could not be kept
    // and was taken back (the keeper's afterAnswer answered false). For a room frame whose change
    // must be kept before anyone hears of it (a paid gift's debit); call it on the server's thread,
    // inside the handler. True when nothing keeps the state.
    bool keepChangesNow();
    // Whether a room login (10010201) stands: called on the server's thread for each one, before
    // any handler sees it. A login that does not (a user id without that account's token) is
    // answered with the frame 20020107, the token not valid, and its socket closed; nothing else
    // of that connection is handled. Empty: every login stands. The account server sets it.
    void setRoomLoginCheck(std::function<bool(const QJsonObject& login)> check);
    // Runs `work` on the server's thread and waits for it (directly there, or when stopped).
    void runOnServerThread(const std::function<void()>& work);

    // Sends a text frame to every open connection of the room; answers how many got it.
    int pushFrame(int roomId, const QString& text);
    // Sends every text, in order, to every open connection of the room in one turn of the
    // server's thread (a burst, as a busy room sends); answers how many connections got them.
    int pushFrames(int roomId, const QStringList& texts);
    // Sends a text frame to one open connection (a frame meant for one user); false when it is closed.
    bool pushFrameToConnection(int connectionId, const QString& text);
    // Sends a text frame to the open connections of the room whose standing login named `userId`
    // (a private line's target); answers how many got it (none for 0, a guest).
    int pushFrameToUser(int roomId, int userId, const QString& text);
    // Sends every open connection of the room, in one turn of the server's thread, the texts
    // `textsFor` makes for the user its standing login named (0 for a guest): a frame that names
    // people as each viewer is to be told of them (an invisible account knows itself, the others
    // do not). Answers how many connections got them.
    int pushFramesEach(int roomId, const std::function<QStringList(int userId)>& textsFor);
    // The room connections whose standing login carried `token` (a token that just ended) are told
    // the token is not valid (20020107) and closed (1008): nothing more they send is answered or
    // paid for. Answers how many.
    int endRoomLogins(const QString& token);
    // Who the room's open connections are (a frame handler may ask, on the server's thread).
    RoomPresence roomPresence(int roomId);
    // Closes every open connection of the room from the server side; answers how many.
    int closeRoom(int roomId, QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                  const QString& reason = {});

    class State; // internal

private:
    DevServerOptions options_;
    QString errorString_;
    std::shared_ptr<State> state_;
    class Runner;
    std::unique_ptr<Runner> runner_;
    std::unique_ptr<StateKeeper> checkKeeper_; // the check mode's, in memory
};

// A service's hold on what it serves: every FuncTag, path, path prefix and frame tag it registers
// is held in its name. A key another service holds is refused: the server stops (or refuses to
// start) and registrationError() names the key and both services. A handler the server installs
// over seed/ by itself (the room list, the profiles, the room login) holds nothing and may be
// taken over. Registering again under the same name replaces the service's own handler.
//
//   DevServer::Service gifts = server.service(QStringLiteral("GiftService"));
//   gifts.handleFunc(kFuncGiftList, ...);
//   gifts.addLoginFrames(...);   // more replies after the login's own
class DevServer::Service {
public:
    Service(DevServer& server, QString name) : server_(&server), name_(std::move(name)) {}
    const QString& name() const { return name_; }
    DevServer& server() const { return *server_; }

    // Each answers whether the key is now this service's.
    bool handleFunc(const QString& funcTag, Handler handler) const;
    bool handlePath(const QString& path, Handler handler) const;
    // Every path that starts with `prefix` (ending in "/") and has no handler of its own.
    bool handlePathPrefix(const QString& prefix, Handler handler) const;
    bool handleFrame(int msgTag, FrameHandler handler) const;
    // Replies sent after those of the frame's holder, whoever that is; holds nothing.
    void followFrame(int msgTag, FrameHandler handler) const;
    // The service's frames after every room login's answer, whoever answers it. The services'
    // frames come in the order of their names, so the order they were installed in does not
    // matter; registering again replaces the service's own.
    void addLoginFrames(LoginFrames frames) const;
    // The service's lasting records (kept_records.h): the state keeper writes them to the state
    // folder, and the check mode checks every change is named. One area a name; registering a name
    // again replaces it.
    void keep(KeptArea area) const;

private:
    bool claimed(const QString& key) const;

    DevServer* server_;
    QString name_;
};

} // namespace luvo::devserver
