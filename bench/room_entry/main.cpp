// room_entry [--runs N]
//
// Time from the tap that opens a room to its first picture, on loopback: the room's entry lookup,
// socket and login against the devserver, its stream-address frame, then a player handle drawing
// into a video view on the Qt platform, until the view shows a picture. Beside it, on the same
// live stream (ffmpeg publishing a test pattern to nginx), libavformat + libavcodec with ffmpeg's
// lowest-delay options open the stream and decode its first picture. Runs alternate; the median
// and the worst of each are printed. The chat pages the room loads before it joins are not part
// of the figure.
#include "Luvo/RoomChannel/LuvoRoomConnection.h"
#include "Luvo/RoomChannel/RoomMsgTag.h"
#include "bench/support/spin.h"

#include "devserver/devserver.h"
#include "native/src/engine/mengine.h"
#include "native/src/player/mmediaplatform.h"
#include "platform/media/media_platform.h"
#include "platform/media/video_view.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "tests/support/rtmp_server.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kRoom = 100101;

class Listener : public LuvoRoomConnectionListener {
public:
    void roomConnectionFailed(const QString& key) override { std::fprintf(stderr, "failed: %s\n", qPrintable(key)); }
    void roomConnectionClosed(int code, const QString&) override { std::fprintf(stderr, "closed: %d\n", code); }
};

// The room's path: lookup, socket, login, the stream address, a player, the first picture.
double ours()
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
    connection.dispatcher().onTag(&owner, RoomMsgTag::kRtmpUrl, [&](int, const QVariantMap& frame) {
        const QByteArray url = frame.value(QStringLiteral("mediaAddress")).toString().toUtf8();
        if (player || url.isEmpty() || url.size() >= kMPlayerUrlSize)
            return;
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
    const double ms = t.nsecsElapsed() / 1e6;
    if (player) {
        MPlayerStop(player);
        MPlayerDestroy(player);
    }
    connection.leave();
    return shown ? ms : -1;
}

// libavformat + libavcodec: open the stream, decode the first picture.
double reference(const std::string& url)
{
    QElapsedTimer t;
    t.start();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "probesize", "32", 0);
    av_dict_set(&options, "analyzeduration", "0", 0);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, url.c_str(), nullptr, &options) < 0) {
        av_dict_free(&options);
        return -1;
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
    return ms;
}

void report(const char* name, std::vector<double> runs)
{
    std::vector<double> ok;
    for (double ms : runs) {
        if (ms >= 0)
            ok.push_back(ms);
    }
    std::sort(ok.begin(), ok.end());
    if (ok.empty()) {
        std::printf("  %-40s no picture\n", name);
        return;
    }
    const double median = ok.size() % 2 ? ok[ok.size() / 2] : (ok[ok.size() / 2 - 1] + ok[ok.size() / 2]) / 2;
    std::printf("  %-40s median %7.0f ms   worst %7.0f ms   (%zu of %zu runs)\n", name, median, ok.back(), ok.size(),
                runs.size());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::printf("usage: room_entry [--runs N]\n");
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
    feeder.start(luvotest::StreamPublisher::testPattern(runs * 8.0 + 60, 1000, 640, 360, 25), url);
    if (!luvotest::waitUntil([&] { return reference(url) >= 0; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the stream did not start\n");
        return 1;
    }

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

    std::vector<double> oursRuns, referenceRuns;
    for (int i = 0; i < runs; ++i) {
        oursRuns.push_back(ours());
        referenceRuns.push_back(reference(url));
    }
    std::printf("tap to first picture, room %d on loopback, %d runs (target 1000 ms)\n", kRoom, runs);
    report("room entry + player handle (ours)", oursRuns);
    report("libavformat + libavcodec first picture", referenceRuns);
    return 0;
}
