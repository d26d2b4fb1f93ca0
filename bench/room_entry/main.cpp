// room_entry [--runs N] [--app-runs M]
//
// 1. What a user waits (M runs of each): the application itself (offscreen, against
//    luvo-devserver, the room's stream on a loopback nginx), from the moment the room is entered
//    as a hall tile's tap enters it to the first picture on the room's video view: the room's
//    screen, both chat pages (the room joins only once they load), the gift resource check, the
//    lookup, socket and login, the stream address, the player and the first picture. On a first
//    visit the room's guide holds the chat page back until the user taps it away: here it is
//    tapped the moment it shows, so the user's own reading time comes on top. A returning visit
//    (the same sandbox again) shows no guide. The stream's key-frame wait (player open to the
//    first key frame; the stream has one every second) is printed as its own part. Then quitting:
//    the room left at its first picture or after 22 s in it, the application quit a second later,
//    and the time from the quit to the process's end.
// 2. The connection path alone (N runs): the room's entry lookup, socket and login against the
//    devserver, its stream-address frame, then a player handle drawing into a video view on the
//    Qt platform, until the view shows a picture. Beside it, on the same live stream (ffmpeg
//    publishing a test pattern to nginx), libavformat + libavcodec with ffmpeg's lowest-delay
//    options open the stream and decode its first picture (no lookup, no login, no chat page).
//    Runs alternate; the median and the worst of each are printed, with the key-frame wait.
// Part 1 also prints when the screen's slide in ended, how long the room waited between its pages
// being ready and its connect (the gift resource check, and before, the slide in), and the entry
// without the stream's key-frame wait (each run's picture less its key-frame wait), split in two:
// pages ready (the tap to both chat pages loaded: the screen, the guide, the pages) and the rest
// (the gift resource check, lookup, socket, login, the player, the picture after its key frame).
//
// Figures, `taskset -c 4,5 room_entry --app-runs 3 --runs 3` (the bench, the application child,
// nginx, the feeder and the devserver all on cores 4 and 5), by turns with the build of 5fc611b9,
// three runs each, the machine loaded by other builds (load average 26-33), medians of 3 entries:
//  - pages ready to connect asked: before 231, 314, 393 ms on a first visit and 246, 222, 179 ms
//    returning (the room waited for its slide in to end); after 0 ms in every run (the gift
//    resource check, with nothing to refresh, answers at once);
//  - without the key-frame wait (before: the medians' difference): before 730, 588, 1141 ms first
//    and 707, 593, 595 ms returning; after 924, 708, 579 ms first and 821, 474, 270 ms returning.
// The chat pages were ready at 190-590 ms after the tap here (about 90 ms on a quiet machine) and
// the player opened 70-230 ms after the connect: at this load those swing more than the wait that
// went, and the 400 ms goal is met only on the quietest run.
// On quiet cores, `flock /tmp/measure.lock taskset -c 6,7 room_entry --app-runs 3 --runs 3` (the
// bench and all it starts on cores 6 and 7, nothing else on cores 5-7 meanwhile, the other builds
// and tests on cores 0-4), medians of 3 entries, without the key-frame wait, first / returning:
//  - b8214be2, load 13.8: 449 / 415 ms (pages ready 327 / 162 ms); 4681b2ef, load 5-7 and 13-15,
//    the bench still searching the window every 2 ms: 165 / 180 and 154 / 153 ms;
//  - by turns, 4681b2ef with this bench (before) and with the room's TLS backend loaded on a worker
//    as the room is made and the public page started before the guide's choice is written
//    (after), load 2-10: before 202, 224, 140 / 169, 178, 128 ms (pages ready 84-123, the rest
//    55-98); after 100, 126, 128 / 101, 77, 132 ms (pages ready 56-107, the rest 24-40);
//  - 759dfc86, load 2-9: 153, 92, 119 / 211, 156, 97 ms (pages ready 64-105, the rest 26-65);
//  - 701829ab (the guide's tap writing its choice before the page starts again, as the room's entry
//    runs; the TLS backend kept on the worker), load 0.3-2.4: 120, 118, 104 / 107, 118, 88 ms
//    (pages ready 65-87, the rest 25-39; worst of all 177 ms).
// The goal (under 400 ms) is met in every run. What is left is mostly the chat pages: the browser
// engine's own work on the main thread (about half of it while the pages load) and in its renderer.
// From the key frame to the picture took 5-25 ms in traces at loads 5-15; the 134 ms of b8214be2
// did not come back.
#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/App/LuvoViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Room/RoomEntry.h"
#include "Luvo/Room/RoomStage.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChannel/LuvoRoomConnection.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "bench/support/devserver_process.h"
#include "bench/support/spin.h"

#include "devserver/devserver.h"
#include "native/codecs/platform/cmmediaclock.h"
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"
#include "native/src/player/cplayer.h"
#include "native/src/player/mmediaplatform.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/media_platform.h"
#include "platform/media/video_view.h"
#include "platform/settings.h"
#include "platform/uikit/view_controller.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "tests/support/rtmp_server.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kRoom = 100101;
constexpr int kLongStayMs = 22'000; // past the 20 s after which quitting used to wait

class Listener : public LuvoRoomConnectionListener {
public:
    void roomConnectionFailed(const QString& key) override { std::fprintf(stderr, "failed: %s\n", qPrintable(key)); }
    void roomConnectionClosed(int code, const QString&) override { std::fprintf(stderr, "closed: %d\n", code); }
};

// One entry's time and its parts, in ms (negative: not reached).
struct Entry {
    double total = -1;
    double connect = -1;  // tap to the stream address (lookup, socket, login, the address frame)
    double keyFrame = -1; // player open to the stream's first key frame
};

// The room's path: lookup, socket, login, the stream address, a player, the first picture.
Entry ours()
{
    QElapsedTimer t;
    t.start();
    VideoView view;
    view.resize(320, 240);
    view.show();
    Listener listener;
    LuvoRoomConnection connection(kRoom, &listener);
    MEngineHandle* player = nullptr;
    QObject owner;
    Entry entry;
    uint32_t openTick = 0;
    connection.dispatcher().onTag(&owner, RoomMsgTag::kRtmpUrl, [&](int, const QVariantMap& frame) {
        const QByteArray url = frame.value(QStringLiteral("mediaAddress")).toString().toUtf8();
        if (player || url.isEmpty() || url.size() >= kMPlayerUrlSize)
            return;
        entry.connect = t.nsecsElapsed() / 1e6;
        openTick = CMTimeGetTick();
        player = MPlayerCreate(nullptr);
        MPlayerOpenParams params{};
        params.view = &view;
        params.right = 320;
        params.bottom = 240;
        std::memcpy(params.url, url.constData(), size_t(url.size()));
        if (MPlayerOpen(player, &params) != 0 || MPlayerStart(player) != 0)
            std::fprintf(stderr, "player did not start\n");
    });
    view.setAudioMode(false); // loading until the first picture
    connection.openWSByHttp();
    const bool shown = spinUntil([&] { return !view.image().isNull(); }, 20'000);
    if (shown)
        entry.total = t.nsecsElapsed() / 1e6;
    if (player) {
        CNetSource* source = static_cast<CPlayer*>(player->player)->Source();
        if (source && source->FirstKeyFrameTick() >= 0)
            entry.keyFrame = double(uint32_t(source->FirstKeyFrameTick() - openTick));
        MPlayerStop(player);
        MPlayerDestroy(player);
    }
    connection.leave();
    return entry;
}

// libavformat + libavcodec: open the stream, decode the first picture.
Entry reference(const std::string& url)
{
    Entry entry;
    QElapsedTimer t;
    t.start();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "probesize", "32", 0);
    av_dict_set(&options, "analyzeduration", "0", 0);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, url.c_str(), nullptr, &options) < 0) {
        av_dict_free(&options);
        return entry;
    }
    av_dict_free(&options);
    avformat_find_stream_info(format, nullptr);
    AVCodecContext* decoders[16] = {};
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double ms = -1;
    while (ms < 0 && t.elapsed() < 20'000 && av_read_frame(format, packet) >= 0) {
        const int index = packet->stream_index;
        if (index >= 0 && index < 16 && format->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if ((packet->flags & AV_PKT_FLAG_KEY) && entry.keyFrame < 0)
                entry.keyFrame = t.nsecsElapsed() / 1e6;
            if (!decoders[index]) {
                const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
                decoders[index] = avcodec_alloc_context3(codec);
                avcodec_parameters_to_context(decoders[index], format->streams[index]->codecpar);
                decoders[index]->flags |= AV_CODEC_FLAG_LOW_DELAY;
                avcodec_open2(decoders[index], codec, nullptr);
            }
            avcodec_send_packet(decoders[index], packet);
            if (avcodec_receive_frame(decoders[index], frame) == 0)
                ms = t.nsecsElapsed() / 1e6;
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (AVCodecContext*& decoder : decoders)
        avcodec_free_context(&decoder);
    avformat_close_input(&format);
    entry.total = ms;
    entry.connect = 0;
    return entry;
}

double median(std::vector<double> values)
{
    std::vector<double> ok;
    for (double v : values) {
        if (v >= 0)
            ok.push_back(v);
    }
    std::sort(ok.begin(), ok.end());
    if (ok.empty())
        return -1;
    return ok.size() % 2 ? ok[ok.size() / 2] : (ok[ok.size() / 2 - 1] + ok[ok.size() / 2]) / 2;
}

void report(const char* name, const std::vector<Entry>& runs)
{
    std::vector<double> total, connect, keyFrame, rest;
    for (const Entry& e : runs) {
        total.push_back(e.total);
        connect.push_back(e.connect);
        keyFrame.push_back(e.keyFrame);
        rest.push_back(e.total >= 0 && e.keyFrame >= 0 ? e.total - e.connect - e.keyFrame : -1);
    }
    const double m = median(total);
    if (m < 0) {
        std::printf("  %-40s no picture\n", name);
        return;
    }
    const double worst = *std::max_element(total.begin(), total.end());
    const size_t shown = size_t(std::count_if(total.begin(), total.end(), [](double v) { return v >= 0; }));
    std::printf("  %-40s median %7.0f ms   worst %7.0f ms   (%zu of %zu runs)\n", name, m, worst, shown, runs.size());
    std::printf("  %-40s   of which: to the stream address %5.0f ms, the stream's key-frame wait %5.0f ms, the "
                "rest (first picture) %5.0f ms (medians)\n",
                "", median(connect), median(keyFrame), median(rest));
}

// --- What a user waits: the application ------------------------------------------------------

// The child: the application; a second and a half after its root appears (the hall is up) the
// room is entered through the entry points, as a tile's tap enters it. Prints one line of ms from
// the tap: "entry <guide> <chat pages> <connect> <player> <key frame> <picture>", -1 for a step
// that did not happen (no guide on a returning visit).
// The application from its root to the room's first picture: a tap 1.5 s after the root shows, the
// guide tapped away at once, and when each stage of the entry was reached (ms after the tap).
class EntryWatch {
public:
    explicit EntryWatch(QTimer& poll) : poll_(poll), stayMs_(qEnvironmentVariableIntValue("LUVO_BENCH_STAY_MS")) {}

    void poll()
    {
        Window* window = keyWindow();
        if (!tapped_) {
            tapWhenTheRootShows(window);
            return;
        }
        // Looked up until found: a search of the whole window every 2 ms would itself load the
        // main thread whose work is measured.
        if (!room_ && window)
            room_ = window->findChild<VideoChatViewController*>();
        VideoChatViewController* room = room_;
        const double now = sinceTap_.nsecsElapsed() / 1e6;
        if (!room) {
            if (now > 30'000)
                QCoreApplication::exit(1);
            return;
        }
        markStages(room, now);
        VideoView* video = room->stage()->videoView();
        if (video && !video->image().isNull()) {
            if (!entryPrinted_)
                firstPicture(room, now);
        } else if (now > 30'000) {
            QCoreApplication::exit(1);
        }
    }

private:
    void tapWhenTheRootShows(Window* window)
    {
        if (!sinceRoot_.isValid() && window && window->findChild<LuvoViewController*>())
            sinceRoot_.start();
        if (sinceRoot_.isValid() && sinceRoot_.elapsed() > 1500) {
            tapped_ = true;
            sinceTap_.start();
            LuvoEntryPoints::shared()->enterVideoChatRoomWithExtraInfo(kRoom, {});
        }
    }
    void markStages(VideoChatViewController* room, double now)
    {
        if (guide_ < 0 && room->bShowGuideView() && room->entry()->guideView() &&
            room->entry()->guideView()->isVisible()) {
            guide_ = now;
            room->roomGuide(); // the user's tap, at once
        }
        if (chat_ < 0 && room->chat() && room->chat()->chatPagesReady())
            chat_ = now;
        if (appeared_ < 0 && room->appearance() == ViewController::Appearance::Appeared)
            appeared_ = now;
        if (connect_ < 0 && room->entry()->entryConnected())
            connect_ = now;
        if (opened_ < 0 && room->stage()->videoHandle()) {
            opened_ = now;
            openTick_ = CMTimeGetTick();
        }
    }
    // From the player's open to the stream's first key frame; -1 when not known.
    double keyFrameMs(VideoChatViewController* room) const
    {
        if (MEngineHandle* handle = room->stage()->videoHandle()) {
            CNetSource* source = static_cast<CPlayer*>(handle->player)->Source();
            if (source && source->FirstKeyFrameTick() >= 0)
                return double(uint32_t(source->FirstKeyFrameTick() - openTick_));
        }
        return -1;
    }
    void firstPicture(VideoChatViewController* room, double now)
    {
        entryPrinted_ = true;
        std::printf("entry %.0f %.0f %.0f %.0f %.0f %.0f %.0f\n", guide_, chat_, connect_, opened_, keyFrameMs(room),
                    now, appeared_);
        std::fflush(stdout);
        if (stayMs_ <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        // A stay in the room, back to the hall, and the user quits a second later.
        poll_.stop();
        QTimer::singleShot(stayMs_, [] {
            VideoChatViewController* shown = keyWindow() ? keyWindow()->findChild<VideoChatViewController*>() : nullptr;
            if (shown)
                shown->onBackButtonTaped(nullptr);
            QTimer::singleShot(1000, [] {
                std::printf("quitting\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    }

    QTimer& poll_;
    QPointer<VideoChatViewController> room_;
    const int stayMs_;
    QElapsedTimer sinceRoot_, sinceTap_;
    bool tapped_ = false, entryPrinted_ = false;
    double guide_ = -1, chat_ = -1, connect_ = -1, opened_ = -1, appeared_ = -1;
    uint32_t openTick_ = 0;
};

int runApplication(int argc, char** argv)
{
    Application app(argc, argv);
    QtMediaPlatform media; // as the luvo executable plays: its chosen sound device
    installMediaEngine(&media);
    LuvoAppDelegate delegate;
    // As the luvo executable does a second after its start.
    Clock::after(1000, nullptr, [] { ChatWebViewManager::keepPageWarm(); });
    QTimer poll;
    EntryWatch watch(poll);
    QObject::connect(&poll, &QTimer::timeout, [&watch] { watch.poll(); });
    poll.start(2);
    const int status = app.run(&delegate);
    Dispatch::waitForGlobal(5000);
    return status;
}

struct AppEntry {
    double guide = -1, chat = -1, connect = -1, opened = -1, keyFrame = -1, picture = -1;
    double appeared = -1; // the screen's slide in ended (-1: not before the first picture)
};

// Starts this program as the application child and reads its output until `marker` shows, the
// child ends or `limitMs` pass.
QByteArray readChildUntil(QProcess& child, const QProcessEnvironment& env, const QByteArray& marker, qint64 limitMs)
{
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--application"), QStringLiteral("--offscreen")});
    QByteArray out;
    QElapsedTimer limit;
    limit.start();
    while (!out.contains(marker) && limit.elapsed() < limitMs) {
        if (child.waitForReadyRead(100))
            out += child.readAllStandardOutput();
        else if (child.state() == QProcess::NotRunning)
            break;
    }
    return out;
}

std::optional<AppEntry> launchApplication(const QProcessEnvironment& env)
{
    QProcess child;
    const QByteArray out = readChildUntil(child, env, "\n", 60'000);
    child.kill();
    child.waitForFinished(5000);
    const int at = out.indexOf("entry ");
    if (at < 0)
        return std::nullopt;
    const QList<QByteArray> f = out.mid(at).split('\n').value(0).split(' ');
    if (f.size() < 8)
        return std::nullopt;
    return AppEntry{f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(),
                    f[5].toDouble(), f[6].toDouble(), f[7].toDouble()};
}

// The application entered, kept in the room `stayMs`, taken back to the hall and quit a second
// later: the ms from the quit to the process's end (-1 when it never got there).
double quitTime(QProcessEnvironment env, int stayMs)
{
    env.insert(QStringLiteral("LUVO_BENCH_STAY_MS"), QString::number(std::max(stayMs, 1)));
    QProcess child;
    const QByteArray out = readChildUntil(child, env, "quitting", 60'000 + stayMs);
    QElapsedTimer quit;
    quit.start();
    const bool ended = out.contains("quitting") && child.waitForFinished(30'000);
    const double ms = ended ? quit.nsecsElapsed() / 1e6 : -1;
    child.kill();
    child.waitForFinished(5000);
    return ms;
}

void reportApplication(const char* name, const std::vector<AppEntry>& runs)
{
    std::vector<double> total, guide, chat, connect, opened, keyFrame, appeared, rest, pagesToConnect, afterPages;
    for (const AppEntry& e : runs) {
        total.push_back(e.picture);
        guide.push_back(e.guide);
        chat.push_back(e.chat);
        connect.push_back(e.connect);
        opened.push_back(e.opened);
        keyFrame.push_back(e.keyFrame);
        appeared.push_back(e.appeared);
        rest.push_back(e.picture >= 0 && e.keyFrame >= 0 ? e.picture - e.keyFrame : -1);
        pagesToConnect.push_back(e.chat >= 0 && e.connect >= 0 ? e.connect - e.chat : -1);
        afterPages.push_back(e.picture >= 0 && e.keyFrame >= 0 && e.chat >= 0 ? e.picture - e.keyFrame - e.chat : -1);
    }
    const double m = median(total);
    if (m < 0) {
        std::printf("  %-40s no picture\n", name);
        return;
    }
    std::printf("  %-40s median %7.0f ms   worst %7.0f ms   (%zu runs)\n", name, m,
                *std::max_element(total.begin(), total.end()), runs.size());
    std::printf("  %-40s   at (medians, from the tap): guide %5.0f, chat pages %5.0f, connect asked %5.0f, player "
                "open %5.0f, then the stream's key-frame wait %5.0f, picture %5.0f ms\n",
                "", median(guide), median(chat), median(connect), median(opened), median(keyFrame), m);
    // What the room waited for between its pages and its connect: the screen's slide in (the room
    // shown in full), then the gift resource check.
    std::printf("  %-40s   the screen's slide in ended at %5.0f ms (-1: after the first picture); pages ready to "
                "connect asked %5.0f ms\n",
                "", median(appeared), median(pagesToConnect));
    std::printf("  %-40s   without the stream's key-frame wait: median %5.0f ms, worst %5.0f ms (target under 400)\n",
                "", median(rest), *std::max_element(rest.begin(), rest.end()));
    // The same split in two: the tap to both chat pages ready (the screen, the guide, the pages),
    // and the rest (the gift resource check, lookup, socket, login, the player, the first picture
    // once its key frame came).
    std::printf(
        "  %-40s   of which: pages ready median %5.0f ms (worst %5.0f), the rest median %5.0f ms (worst %5.0f)\n", "",
        median(chat), *std::max_element(chat.begin(), chat.end()), median(afterPages),
        *std::max_element(afterPages.begin(), afterPages.end()));
}

// Runs the application `runs` times on a fresh sandbox (first visit) and again on the same one
// (returning visit), against luvo-devserver handing out `mediaBase` streams.
bool measureApplication(int runs, const std::string& mediaBase)
{
    QProcess server;
    const int port = startDevServerProcess(server, {QStringLiteral("--media-base"), QString::fromStdString(mediaBase)});
    if (port < 0) {
        std::fprintf(stderr, "room_entry: luvo-devserver did not start\n");
        return false;
    }
    QProcessEnvironment env = applicationEnvironment(port);
    std::vector<AppEntry> first, again;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir sandbox;
        QProcessEnvironment fresh = env;
        fresh.insert(QStringLiteral("LUVO_HOME"), sandbox.path());
        if (const auto entry = launchApplication(fresh))
            first.push_back(*entry);
        if (const auto entry = launchApplication(fresh))
            again.push_back(*entry);
    }
    std::vector<double> quickQuit, lateQuit;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir sandbox;
        QProcessEnvironment fresh = env;
        fresh.insert(QStringLiteral("LUVO_HOME"), sandbox.path());
        quickQuit.push_back(quitTime(fresh, 1));
        lateQuit.push_back(quitTime(fresh, kLongStayMs));
    }
    server.kill();
    server.waitForFinished(5000);
    std::printf("what a user waits: tap to the room's first picture in the application, room %d, %d runs each\n", kRoom,
                runs);
    reportApplication("first visit (guide tapped at once)", first);
    reportApplication("returning visit (no guide)", again);
    std::printf("quitting the application a second after leaving the room (target under 1000 ms), %d runs each\n",
                runs);
    for (const auto& [name, times] :
         {std::pair{"left at its first picture", &quickQuit}, std::pair{"left after 22 s in the room", &lateQuit}})
        std::printf("  %-40s median %7.0f ms   worst %7.0f ms\n", name, median(*times),
                    *std::max_element(times->begin(), times->end()));
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && !std::strcmp(argv[1], "--application"))
        return runApplication(argc, argv);
    int runs = 20;
    int appRuns = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--app-runs") && i + 1 < argc) {
            appRuns = std::atoi(argv[++i]);
        } else {
            std::printf("usage: room_entry [--runs N] [--app-runs M]\n");
            return std::strcmp(argv[i], "--help") ? 2 : 0;
        }
    }
    QTemporaryDir home;
    qputenv("LUVO_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UserDefaults::resetStandardUserDefaults();

    luvotest::ScopedRtmpServer rtmp;
    if (!rtmp.ok()) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", rtmp.errorLog().c_str());
        return 1;
    }
    const std::string url = rtmp.url("live", std::to_string(kRoom));
    luvotest::StreamPublisher feeder;
    feeder.start(luvotest::StreamPublisher::testPattern(runs * 8.0 + appRuns * 100.0 + 60, 1000, 640, 360, 25), url);
    if (!luvotest::waitUntil([&] { return reference(url).total >= 0; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the stream did not start\n");
        return 1;
    }

    const std::string base = rtmp.url("live", "");
    if (appRuns > 0 && !measureApplication(appRuns, base.substr(0, base.size() - 1)))
        return 1;

    luvo::devserver::DevServerOptions options;
    options.seedDir = luvo::devserver::DevServerOptions::defaultSeedDir();
    const std::string mediaBase = rtmp.url("live", "");
    options.mediaBase = QString::fromStdString(mediaBase.substr(0, mediaBase.size() - 1));
    luvo::devserver::DevServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    qputenv("LUVO_SETTING_ROOM_ENTRY_URL", server.httpUrl().toString().toUtf8());
    Settings::reload();
    QtMediaPlatform platform([] { return new CPacedAudioDevice; });
    installMediaEngine(&platform);

    std::vector<Entry> oursRuns, referenceRuns;
    for (int i = 0; i < runs; ++i) {
        oursRuns.push_back(ours());
        referenceRuns.push_back(reference(url));
    }
    std::printf("the connection path alone: lookup to first picture, room %d on loopback, %d runs (target 1000 ms)\n",
                kRoom, runs);
    report("room entry + player handle (ours)", oursRuns);
    report("libavformat + libavcodec first picture", referenceRuns);
    return 0;
}
