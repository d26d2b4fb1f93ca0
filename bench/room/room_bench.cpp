// room [--frames N] [--seconds S] [--stall-frames M]
//
// 1. Throughput: the devserver pushes N chat frames to the room as fast as it can; once through
//    the room channel (socket, JSON, base dispatch, the dispatch table, a handler) and once through
//    a bare WebSocket that only parses each frame as JSON (the floor any room client pays).
// 2. Stall: M frames arrive evenly over S seconds while a task on the main queue re-posts itself;
//    the longest gap between two of its runs is the longest time the screen could not respond.
#include "Luvo/RoomChannel/LuvoRoomConnection.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "bench/support/spin.h"

#include "devserver/devserver.h"
#include "platform/dispatch.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>

using luvo::devserver::DevServer;

namespace {

constexpr int kRoom = 100101;

class Entering : public LuvoRoomConnectionListener {
public:
    void roomConnectionDidEnter() override { entered = true; }
    void roomConnectionFailed(const QString& key) override { std::fprintf(stderr, "failed: %s\n", qPrintable(key)); }
    void roomConnectionClosed(int code, const QString&) override { std::fprintf(stderr, "closed: %d\n", code); }
    bool entered = false;
};

QStringList chatFrames(int n)
{
    QStringList frames;
    frames.reserve(n);
    for (int i = 0; i < n; ++i) {
        frames << QStringLiteral(R"({"MsgTag":10010209,"chatType":0,"contentType":1,"content":"第%1条 hello room",)"
                                 R"("srcUser":{"userId":%2,"nickname":"观众%2","richLevel":3}})")
                      .arg(i)
                      .arg(1000 + i % 50);
    }
    return frames;
}

void pushInBackground(DevServer& server, const QStringList& frames, int perBatch, std::chrono::microseconds pause,
                      std::atomic<bool>& done)
{
    std::thread([&server, frames, perBatch, pause, &done] {
        for (qsizetype i = 0; i < frames.size(); i += perBatch) {
            server.pushFrames(kRoom, frames.mid(i, perBatch));
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
        done = true;
    }).detach();
}

double ours(DevServer& server, int n)
{
    Entering listener;
    LuvoRoomConnection connection(kRoom, &listener);
    int got = 0;
    QObject owner;
    connection.dispatcher().onTag(&owner, RoomMsgTag::kChat, [&](int, const QVariantMap& frame) {
        got += frame.value(QStringLiteral("content")).toString().isEmpty() ? 0 : 1;
    });
    connection.openWSByHttp();
    if (!spinUntil([&] { return listener.entered; }, 10'000))
        return -1;
    std::atomic<bool> pushed{false};
    QElapsedTimer t;
    t.start();
    pushInBackground(server, chatFrames(n), 500, std::chrono::microseconds(0), pushed);
    if (!spinUntil([&] { return got == n; }, 120'000))
        return -1;
    const double seconds = t.nsecsElapsed() / 1e9;
    spinUntil([&] { return pushed.load(); }, 10'000);
    return n / seconds;
}

double bare(DevServer& server, int n)
{
    QWebSocket socket;
    int got = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        got += doc.object().value(QStringLiteral("MsgTag")).toInt() == RoomMsgTag::kChat ? 1 : 0;
    });
    socket.open(server.roomSocketUrl(kRoom));
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10'000))
        return -1;
    std::atomic<bool> pushed{false};
    QElapsedTimer t;
    t.start();
    pushInBackground(server, chatFrames(n), 500, std::chrono::microseconds(0), pushed);
    if (!spinUntil([&] { return got == n; }, 120'000))
        return -1;
    const double seconds = t.nsecsElapsed() / 1e9;
    spinUntil([&] { return pushed.load(); }, 10'000);
    return n / seconds;
}

struct Stall {
    double longestMs = 0;
    double p99Ms = 0;
    double longestCpuMs = 0;
    int over16 = 0;
    int frames = 0;
};

// CPU time the calling thread has used: a wall-clock gap much longer than this is the machine
// running something else, not the main queue being busy.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Stall stall(DevServer& server, int n, int seconds)
{
    Entering listener;
    LuvoRoomConnection connection(kRoom, &listener);
    int got = 0;
    QObject owner;
    connection.dispatcher().onTag(&owner, RoomMsgTag::kChat, [&](int, const QVariantMap&) { ++got; });
    connection.openWSByHttp();
    if (!spinUntil([&] { return listener.entered; }, 10'000))
        return {};

    // The gaps go into a fixed histogram (10 us buckets up to 100 ms), allocated up front: a vector
    // growing by doubling would itself stall the queue for its copy, at 1, 2, 4, 8 s...
    constexpr double kBucketMs = 0.01;
    std::vector<int> histogram(10'001, 0);
    double longestMs = 0;    // wall time between two runs of the ticking task
    double longestCpuMs = 0; // the main thread's own CPU time in such an interval
    int over16 = 0;
    long ticks = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    const bool trace = qEnvironmentVariableIsSet("ROOM_BENCH_TRACE");
    bool running = true;
    std::function<void()> tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const double gap = (now - last) / 1e6;
        ++histogram[std::min<size_t>(histogram.size() - 1, size_t(gap / kBucketMs))];
        ++ticks;
        longestMs = std::max(longestMs, gap);
        longestCpuMs = std::max(longestCpuMs, cpu - lastCpu);
        over16 += gap > 16.0 ? 1 : 0;
        if (trace && gap > 10)
            std::fprintf(stderr, "gap %.1f ms (cpu %.1f ms) at %.3f s, %d frames in\n", gap, cpu - lastCpu, now / 1e9,
                         got);
        last = now;
        lastCpu = cpu;
        if (running)
            Dispatch::main(tick);
    };
    Dispatch::main(tick);

    std::atomic<bool> pushed{false};
    const int batches = std::max(1, seconds * 100); // every 10 ms
    const int perBatch = std::max(1, n / batches);
    pushInBackground(server, chatFrames(n), perBatch, std::chrono::microseconds(10'000), pushed);
    spinUntil([&] { return pushed.load() && got >= n; }, (seconds + 60) * 1000);
    running = false;
    spinUntil([] { return false; }, 20);

    Stall result;
    result.frames = got;
    result.longestMs = longestMs;
    result.longestCpuMs = longestCpuMs;
    result.over16 = over16;
    long seen = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        seen += histogram[i];
        if (seen >= ticks * 99 / 100) {
            result.p99Ms = (i + 1) * kBucketMs;
            break;
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 20'000;
    int seconds = 60;
    int stallFrames = 10'000;
    for (int i = 1; i < argc; ++i) {
        const auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (!std::strcmp(argv[i], "--frames"))
            frames = next();
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = next();
        else if (!std::strcmp(argv[i], "--stall-frames"))
            stallFrames = next();
        else {
            std::printf("usage: room [--frames N] [--seconds S] [--stall-frames M]\n");
            return argv[i] == std::string_view("--help") ? 0 : 2;
        }
    }
    QTemporaryDir home;
    qputenv("LUVO_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    UserDefaults::resetStandardUserDefaults();

    luvo::devserver::DevServerOptions options;
    options.seedDir = luvo::devserver::DevServerOptions::defaultSeedDir();
    DevServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    qputenv("LUVO_SETTING_ROOM_ENTRY_URL", server.httpUrl().toString().toUtf8());
    Settings::reload();

    const double oursRate = ours(server, frames);
    const double bareRate = bare(server, frames);
    std::printf("throughput, %d chat frames pushed at once\n", frames);
    std::printf("  %-34s %10.0f frames/s\n", "room channel (ours)", oursRate);
    std::printf("  %-34s %10.0f frames/s\n", "bare WebSocket + JSON parse", bareRate);
    std::printf("  %-34s %10.2f\n", "ours / bare", oursRate / bareRate);

    const Stall s = stall(server, stallFrames, seconds);
    std::printf("main-queue stall, %d frames over %d s (goal: none over 16 ms)\n", s.frames, seconds);
    std::printf("  %-34s %10.2f ms\n", "longest", s.longestMs);
    std::printf("  %-34s %10.2f ms\n", "99th percentile", s.p99Ms);
    std::printf("  %-34s %10d\n", "gaps over 16 ms", s.over16);
    std::printf("  %-34s %10.2f ms\n", "longest main-thread CPU in a gap", s.longestCpuMs);
    server.stop();
    return 0;
}
