#include "devserver/areas/messages_handlers.h"

#include "devserver/core/endpoints.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <mutex>

namespace luvo::devserver {

namespace {

// The message centre asks 9999 rows at once; nothing pages beyond that.
constexpr int kMaxPerPage = 9999;

const QString kMsgType = QStringLiteral("msgType");
const QString kCount = QStringLiteral("count");
const QString kContext = QStringLiteral("context");
const QString kMsgTime = QStringLiteral("msgtime");

// The seed's messages are one evening's, written with fixed times. Loaded, they are moved
// together so that the newest came this long before the load: none is stamped after the present,
// and the rows keep their order and spacing.
constexpr double kSeedNewestAgoMs = 2 * 60'000;

void forEachRow(QJsonObject& users, const std::function<void(QJsonObject&)>& visit)
{
    for (auto user = users.begin(); user != users.end(); ++user) {
        QJsonObject u = user.value().toObject();
        QJsonArray summary = u.value(QLatin1String("summary")).toArray();
        for (qsizetype i = 0; i < summary.size(); ++i) {
            QJsonObject row = summary[i].toObject();
            visit(row);
            summary[i] = row;
        }
        u.insert(QStringLiteral("summary"), summary);
        QJsonObject lists = u.value(QLatin1String("lists")).toObject();
        for (auto list = lists.begin(); list != lists.end(); ++list) {
            QJsonArray items = list.value().toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items[i].toObject();
                visit(item);
                items[i] = item;
            }
            list.value() = items;
        }
        u.insert(QStringLiteral("lists"), lists);
        user.value() = u;
    }
}

void moveSeedTimesBefore(QJsonObject& users, double nowMs)
{
    double newest = 0;
    forEachRow(users, [&](QJsonObject& row) { newest = std::max(newest, row.value(kMsgTime).toDouble()); });
    if (newest <= 0)
        return;
    const double by = nowMs - kSeedNewestAgoMs - newest;
    forEachRow(users, [&](QJsonObject& row) {
        if (row.value(kMsgTime).isDouble())
            row.insert(kMsgTime, row.value(kMsgTime).toDouble() + by);
    });
}

QJsonValue withBase(const QJsonValue& value, const QString& base)
{
    if (value.isString())
        return value.toString().replace(QLatin1String("{base}"), base);
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withBase(it.value(), base);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = withBase(array[i], base);
        return array;
    }
    return value;
}

int intParameter(const Request& request, const char* name, int fallback = 0)
{
    const QJsonValue value = request.parameter.value(QLatin1String(name));
    if (value.isString())
        return value.toString().toInt();
    return value.isDouble() ? value.toInt() : fallback;
}

// Room frames of a stage row's private messages.
constexpr int kMsgTagChat = 10010209;
constexpr int kMsgTagPrivateBacklog = 10010263;
constexpr int kMsgTagNewPrivateChat = 10010265;
constexpr int kStageRow = 1;
constexpr int kPrivateChat = 2;

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The index of the stage row of `roomId` among `rows`, or -1.
qsizetype stageRowOf(const QJsonArray& rows, int roomId)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        if (row.value(kMsgType).toInt() == kStageRow && row.value(kContext).toInt() == roomId)
            return i;
    }
    return -1;
}

} // namespace

struct MessageService::State {
    std::mutex mutex;
    QHash<int, QJsonArray> summaries;
    QHash<int, QHash<int, QJsonArray>> lists; // user -> msgType -> items, newest first
    QString base;                             // the server's address
    QString pathPrefix;                       // the pictures' folder on it
    KeptTouches touched;                      // "summary/<user>", "list/<user>/<msgType>"

    // A user's summary rows, for a change.
    QJsonArray& summaryOf(int userId)
    {
        touched.touch(keptId(QStringLiteral("summary"), userId));
        return summaries[userId];
    }
    std::optional<QJsonObject> keptRecord(const QString& id) const
    {
        const QStringList parts = id.split(u'/');
        const int user = parts.value(1).toInt();
        if (parts.size() == 2 && parts[0] == QLatin1String("summary")) {
            const auto it = summaries.constFind(user);
            return it == summaries.cend() ? std::nullopt : std::optional(QJsonObject{{"rows", *it}});
        }
        const auto it = lists.constFind(user);
        if (parts.size() != 3 || it == lists.cend() || !it->contains(parts[2].toInt()))
            return std::nullopt;
        return QJsonObject{{"items", it->value(parts[2].toInt())}};
    }
};

MessageService::MessageService(AccountService accounts)
    : accounts_(std::move(accounts)), state_(std::make_shared<State>())
{}

bool MessageService::load(const QString& seedDir, QString* error, qint64 nowMs)
{
    QFile file(seedDir + QStringLiteral("/messages.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file.fileName(), parseError.errorString());
        return false;
    }
    QJsonObject users = document.object().value(QStringLiteral("users")).toObject();
    moveSeedTimesBefore(users, double(nowMs != 0 ? nowMs : QDateTime::currentMSecsSinceEpoch()));
    for (auto it = users.begin(); it != users.end(); ++it) {
        const int userId = it.key().toInt();
        const QJsonObject user = it.value().toObject();
        setSummary(userId, user.value(QStringLiteral("summary")).toArray());
        const QJsonObject lists = user.value(QStringLiteral("lists")).toObject();
        for (auto list = lists.begin(); list != lists.end(); ++list)
            setList(userId, list.key().toInt(), list.value().toArray());
    }
    return true;
}

void MessageService::setSummary(int userId, const QJsonArray& rows) const
{
    std::lock_guard lock(state_->mutex);
    state_->summaryOf(userId) = rows;
}

void MessageService::setList(int userId, int msgType, const QJsonArray& items) const
{
    std::lock_guard lock(state_->mutex);
    state_->lists[userId].insert(msgType, items);
    state_->touched.touch(keptId(QStringLiteral("list"), userId, msgType));
}

QJsonArray MessageService::summary(int userId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->summaries.value(userId);
}

int MessageService::unread(int userId, int msgType) const
{
    std::lock_guard lock(state_->mutex);
    for (const QJsonValue& row : state_->summaries.value(userId)) {
        if (row.toObject().value(kMsgType).toInt() == msgType)
            return row.toObject().value(kCount).toInt();
    }
    return 0;
}

void MessageService::install(DevServer& server) const
{
    server.service(QStringLiteral("MessageService")).keep(kept());
    {
        std::lock_guard lock(state_->mutex);
        state_->base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        state_->pathPrefix = state_->base + QStringLiteral("/CDN/output/img");
    }
    static constexpr Endpoint<MessageService> kEndpoints[] = {
        {On::Func, kFuncUserMessageList, &MessageService::messageList},
        {On::Func, kFuncFetchMessage, &MessageService::fetchMessages},
        {On::Func, kFuncDeleteMessage, &MessageService::deleteMessages},
        {On::Func, kFuncMsgCount, &MessageService::unreadCount},
    };
    registerEndpoints(server.service(QStringLiteral("MessageService")), *this, kEndpoints);

    // A stage row stands for the private messages the room's host left the user: entering that
    // room announces them (10010265), and the room's backlog request (10010263 without a page)
    // answers the row's message as a private chat line, after which the row has nothing unread.
    // The private history's first page (with a count, no time) answers the same line.
    DevServer::Service service = server.service(QStringLiteral("MessageService"));
    service.addLoginFrames([state = state_](const RoomFrame& frame, const QJsonObject& login, const QStringList&) {
        std::lock_guard lock(state->mutex);
        const QJsonArray rows = state->summaries.value(login.value(QLatin1String("userId")).toInt());
        const qsizetype row = stageRowOf(rows, frame.roomId);
        if (row < 0 || rows.at(row).toObject().value(kCount).toInt() <= 0)
            return QStringList{};
        return QStringList{compactJson({{QStringLiteral("MsgTag"), kMsgTagNewPrivateChat}})};
    });
    service.handleFrame(kMsgTagPrivateBacklog, [state = state_](const RoomFrame& frame, const QJsonObject& json) {
        const int userId = frame.userId;
        const bool page = json.contains(QLatin1String("c"));
        QJsonArray lines;
        std::lock_guard lock(state->mutex);
        QJsonArray rows = state->summaries.value(userId);
        const qsizetype index = stageRowOf(rows, frame.roomId);
        if (index >= 0 && !json.contains(QLatin1String("i"))) {
            QJsonObject row = rows.at(index).toObject();
            const QString name = row.value(QLatin1String("roomname")).toString();
            QString content = row.value(QLatin1String("message")).toString();
            // The row quotes the host: "name：text".
            if (const QString quoted = name + QStringLiteral("："); !name.isEmpty() && content.startsWith(quoted))
                content.remove(0, quoted.size());
            if (page || row.value(kCount).toInt() > 0) {
                lines.append(compactJson({{QStringLiteral("MsgTag"), kMsgTagChat},
                                          {QStringLiteral("chatType"), kPrivateChat},
                                          {QStringLiteral("contentType"), 1},
                                          {QStringLiteral("sUserId"), frame.roomId},
                                          {QStringLiteral("sNickname"), name},
                                          {QStringLiteral("dUserId"), userId},
                                          {QStringLiteral("content"), content},
                                          {QStringLiteral("i"), row.value(QLatin1String("msgtime"))}}));
            }
            if (!page) {
                row.insert(kCount, 0);
                rows[index] = row;
                state->summaryOf(userId) = rows;
            }
        }
        return QStringList{
            compactJson({{QStringLiteral("MsgTag"), kMsgTagPrivateBacklog}, {QStringLiteral("l"), lines}})};
    });
}

Reply MessageService::messageList(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int perPage = std::clamp(intParameter(request, "perPageCount", kMaxPerPage), 1, kMaxPerPage);
        std::lock_guard lock(state_->mutex);
        QJsonArray rows;
        for (const QJsonValue& row : state_->summaries.value(me.userId)) {
            if (rows.size() >= perPage)
                break;
            rows.append(withBase(row, state_->base));
        }
        return Reply::success(
            {{QStringLiteral("pathPrefix"), state_->pathPrefix}, {QStringLiteral("messageList"), rows}});
    });
}

Reply MessageService::fetchMessages(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int type = intParameter(request, "msgType");
        const int page = std::max(1, intParameter(request, "curPage", 1));
        const int perPage = std::clamp(intParameter(request, "perPageCount", 20), 1, kMaxPerPage);
        std::lock_guard lock(state_->mutex);
        const QJsonArray items = state_->lists.value(me.userId).value(type);
        QJsonArray pageItems;
        for (qsizetype i = qsizetype(page - 1) * perPage; i < items.size() && pageItems.size() < perPage; ++i)
            pageItems.append(withBase(items[i], state_->base));
        if (page == 1) {
            QJsonArray& rows = state_->summaryOf(me.userId);
            for (qsizetype i = 0; i < rows.size(); ++i) {
                QJsonObject row = rows[i].toObject();
                if (row.value(kMsgType).toInt() == type) {
                    row.insert(kCount, 0);
                    rows[i] = row;
                }
            }
        }
        return Reply::success(
            {{QStringLiteral("pathPrefix"), state_->pathPrefix}, {QStringLiteral("messageList"), pageItems}});
    });
}

Reply MessageService::deleteMessages(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int deleteType = intParameter(request, "deleteType");
        const int context = intParameter(request, "context");
        std::lock_guard lock(state_->mutex);
        QJsonArray& rows = state_->summaryOf(me.userId);
        qsizetype removed = 0;
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            const QJsonObject row = rows[i].toObject();
            if (row.value(kMsgType).toInt() != 1)
                continue;
            if (deleteType == 1 || (deleteType == 2 && row.value(kContext).toInt() == context)) {
                rows.removeAt(i);
                ++removed;
            }
        }
        if (removed == 0)
            return Reply::error(200, kTagCodeNothingToDelete, QStringLiteral("nothing to delete"));
        return Reply::success();
    });
}

Reply MessageService::unreadCount(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        std::lock_guard lock(state_->mutex);
        int total = 0;
        for (const QJsonValue& row : state_->summaries.value(me.userId)) {
            const int type = row.toObject().value(kMsgType).toInt();
            if (type >= 1 && type <= 6)
                total += row.toObject().value(kCount).toInt();
        }
        return Reply::success({{QStringLiteral("msgTotalCount"), total}});
    });
}

KeptArea MessageService::kept() const
{
    const std::shared_ptr<State> state = state_;
    // "summary/<user>" and "list/<user>/<msgType>".
    const auto records = [state] {
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        for (auto it = state->summaries.cbegin(); it != state->summaries.cend(); ++it)
            out[keptId(QStringLiteral("summary"), it.key())] = {{"rows", it.value()}};
        for (auto user = state->lists.cbegin(); user != state->lists.cend(); ++user) {
            for (auto list = user.value().cbegin(); list != user.value().cend(); ++list)
                out[keptId(QStringLiteral("list"), user.key(), list.key())] = {{"items", list.value()}};
        }
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        state->summaries.clear();
        state->lists.clear();
        for (const auto& [id, r] : records) {
            const QStringList parts = id.split(u'/');
            if (parts.size() == 2 && parts[0] == QLatin1String("summary"))
                state->summaries.insert(parts[1].toInt(), r.value(QStringLiteral("rows")).toArray());
            else if (parts.size() == 3 && parts[0] == QLatin1String("list"))
                state->lists[parts[1].toInt()].insert(parts[2].toInt(), r.value(QStringLiteral("items")).toArray());
        }
    };
    const auto changes = [state] {
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) { return state->keptRecord(id); });
    };
    return {QStringLiteral("messages"), records, adopt, changes};
}

} // namespace luvo::devserver
