// The RTMP client against real peers (nginx with its RTMP module, ffmpeg, ffprobe) and
// against a scripted peer for what real servers cannot be made to do.
#include "src/librtmp/rtmp_internal.h"
#include "src/librtmp/rtmp_uv.h"
#include "tests/rtmp/fake_server.h"
#include "tests/rtmp/test_support.h"

#include "native/codecs/platform/cmqueuebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <malloc.h>

namespace rtmptest {
namespace {

// One nginx for the tests that leave it running.
class NginxSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_nginx = new Nginx;
        if (!s_nginx->Start()) {
            s_failed = s_nginx->ErrorLog();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_nginx; // stops it
        s_nginx = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_failed.empty()) << "nginx did not start: " << s_failed; }

    static Nginx* s_nginx;
    static std::string s_failed;
};
Nginx* NginxSuite::s_nginx = nullptr;
std::string NginxSuite::s_failed;

std::string Hex(const std::string& bytes, size_t count)
{
    std::string out;
    char buffer[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        snprintf(buffer, sizeof buffer, "%02x", static_cast<uint8_t>(bytes[i]));
        out += buffer;
    }
    return out;
}

// Sets `context` up to play `url` the way the player does: live, with a five-second timeout.
testing::AssertionResult SetupPlayer(RtmpContext& context, const std::string& url)
{
    RtmpUrlParts parts;
    if (!RtmpParseUrl(url.c_str(), &parts)) {
        return testing::AssertionFailure() << "cannot parse " << url;
    }
    context.SetupStream(parts, true, 5);
    return testing::AssertionSuccess();
}

// Puts one message into a send-queue unit the way the publisher does.
bool Enqueue(CMQueueBuffer& queue, uint8_t type, int32_t chunkStream, int32_t stream, uint32_t timestamp,
             const std::string& body)
{
    CMQueueUnit* unit = nullptr;
    if (!waitUntil([&] { return (unit = queue.GetEmpty()) != nullptr; }, 5s)) {
        return false;
    }
    RtmpPacket packet{};
    packet.headerType = kRtmpHeaderLarge;
    packet.messageType = type;
    packet.chunkStreamId = chunkStream;
    packet.messageStreamId = stream;
    packet.timestamp = timestamp;
    packet.bodySize = static_cast<uint32_t>(body.size());
    if (packet.bodySize > RtmpUnitBodyCapacity(static_cast<size_t>(unit->GetSize()))) {
        queue.Put(unit, 0);
        return false;
    }
    std::memcpy(RtmpUnitBody(unit->GetData()), body.data(), body.size());
    RtmpUnitStore(unit->GetData(), static_cast<size_t>(unit->GetSize()), packet);
    return queue.Put(unit, 1) == 0;
}

// ---- Against nginx ------------------------------------------------------------------------

TEST_F(NginxSuite, PlaysWhatFfmpegPublishes)
{
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(SetupPlayer(context, s_nginx->Url("live", "played")));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    // nginx lets a player wait for its publisher, so playing starts at once.
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventStarted, 1, 10s)) << s_nginx->ErrorLog();

    std::vector<std::string> args = FfmpegTestSource(2.0);
    args.insert(args.end(), {"-f", "flv", s_nginx->Url("live", "played")});
    ChildProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(args));
    ASSERT_EQ(ffmpeg.wait(60s), 0);
    // The publisher left: the stream ended, reported on every tick until the owner closes.
    EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 3, 10s))
        << recorder.Events().size() << " events, " << recorder.MediaSnapshot().size() << " media; "
        << s_nginx->ErrorLog();
    context.Close();
    EXPECT_FALSE(context.IsOpen());

    std::vector<Recorder::Media> audio, video;
    for (const Recorder::Media& m : recorder.MediaSnapshot()) {
        (m.type == kRtmpAudio ? audio : video).push_back(m);
    }
    ASSERT_GE(video.size(), 40u);
    ASSERT_GE(audio.size(), 70u);
    EXPECT_EQ(Hex(video.front().body, 2), "1700") << "AVC sequence header first";
    EXPECT_EQ(Hex(audio.front().body, 2), "af00") << "AAC sequence header first";
    for (const auto* track : {&audio, &video}) {
        for (size_t i = 1; i < track->size(); ++i) {
            const uint32_t step = (*track)[i].timestamp - (*track)[i - 1].timestamp;
            EXPECT_LE(step, 100u) << "message " << i << " of type " << int((*track)[i].type);
        }
        const uint32_t span = track->back().timestamp - track->front().timestamp;
        EXPECT_GE(span, 1800u);
        EXPECT_LE(span, 2200u);
    }
}

TEST_F(NginxSuite, PublishesFlvTagsThatFfprobeReadsBack)
{
    TempDir dir;
    const std::string clip = dir.path() + "/clip.flv";
    std::vector<std::string> args = FfmpegTestSource(1.0);
    args.insert(args.end(), {"-f", "flv", clip});
    ChildProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(args));
    ASSERT_EQ(ffmpeg.wait(60s), 0);
    const std::vector<FlvTag> tags = ReadFlv(clip);
    ASSERT_GT(tags.size(), 20u);

    CMQueueBuffer queue;
    ASSERT_EQ(queue.Init(50, 115840, 0), 0);
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    const std::string url = s_nginx->Url("live", "published");
    ASSERT_TRUE(context.SetupURL(url.c_str()));
    context.EnableWrite();
    ASSERT_TRUE(context.Connect(&queue, nullptr));
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventStarted, 1, 10s)) << s_nginx->ErrorLog();
    const int32_t stream = context.StreamId();
    EXPECT_GT(stream, 0);

    ChildProcess ffprobe;
    const std::string probed = dir.path() + "/probe.txt";
    ASSERT_TRUE(ffprobe.start({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_type,codec_name,width,height,sample_rate", "-of", "compact=p=0", url},
                              probed));
    // The clip goes round until ffprobe has seen enough; the timer drains the queue.
    uint32_t offset = 0;
    const auto deadline = Clock::now() + 30s;
    while (ffprobe.running() && Clock::now() < deadline) {
        for (const FlvTag& tag : tags) {
            if (tag.type != kRtmpAudio && tag.type != kRtmpVideo && offset > 0) {
                continue;
            }
            ASSERT_TRUE(
                Enqueue(queue, tag.type, tag.type == kRtmpAudio ? 5 : 4, stream, tag.timestamp + offset, tag.body));
        }
        offset += tags.back().timestamp + 40;
    }
    ASSERT_EQ(ffprobe.wait(10s), 0) << ReadFile(probed);
    EXPECT_EQ(recorder.Count(kRtmpEventFailed), 0);
    context.Close();

    const std::string report = ReadFile(probed);
    EXPECT_NE(report.find("codec_name=h264|codec_type=video|width=320|height=240"), std::string::npos) << report;
    EXPECT_NE(report.find("codec_name=aac|codec_type=audio|sample_rate=44100"), std::string::npos) << report;
}

TEST_F(NginxSuite, MissingStreamFailsTheConnection)
{
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(SetupPlayer(context, s_nginx->Url("strict", "nobody")));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 2, 10s));
    EXPECT_EQ(recorder.Count(kRtmpEventStarted), 0);
    EXPECT_EQ(context.StreamId(), -1);
    context.Close();
}

// A player joins a running stream whose key frames are eight seconds apart on a server that holds
// its media until the next one: it waits past the time-out for its first media and then plays.
TEST_F(NginxSuite, AJoinBetweenDistantKeyFramesWaitsForTheNextOne)
{
    const std::string url = s_nginx->Url("keyed", "sparse");
    Recorder first, joining;
    RtmpContext firstContext, joiningContext;
    firstContext.Init(&Recorder::Notify, &first);
    ASSERT_TRUE(SetupPlayer(firstContext, url));
    ASSERT_TRUE(firstContext.Connect(nullptr, &first));
    ASSERT_TRUE(first.WaitForEvent(kRtmpEventStarted, 1, 10s)) << s_nginx->ErrorLog();

    std::vector<std::string> args = FfmpegTestSource(14.0);
    args.insert(args.begin() + 5, "-re");
    *(std::find(args.begin(), args.end(), "-g") + 1) = "200";
    args.insert(args.end(), {"-x264-params", "scenecut=0", "-f", "flv", url});
    ChildProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(args));
    // The first player was there before the stream: its media begins with the first key frame.
    ASSERT_TRUE(first.WaitFor([&] { return !first.media.empty(); }, 20s)) << s_nginx->ErrorLog();

    joiningContext.Init(&Recorder::Notify, &joining);
    ASSERT_TRUE(SetupPlayer(joiningContext, url));
    ASSERT_TRUE(joiningContext.Connect(nullptr, &joining));
    ASSERT_TRUE(joining.WaitForEvent(kRtmpEventStarted, 1, 10s));
    ASSERT_TRUE(joining.WaitFor(
        [&] {
            return !joining.media.empty() || std::count(joining.events.begin(), joining.events.end(), kRtmpEventFailed);
        },
        20s));
    EXPECT_EQ(joining.Count(kRtmpEventFailed), 0) << "the player gave up before the next key frame";
    const std::vector<Recorder::Media> media = joining.MediaSnapshot();
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(Hex(media.front().body, 2), "1700") << "the joining player's media begins with a key frame";
    joiningContext.Close();
    firstContext.Close();
    ffmpeg.stop();
}

TEST(RtmpClient, ServerClosingMidStreamFailsTheConnection)
{
    Nginx nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.ErrorLog();
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL((nginx.Url("live", "cut") + " live=1").c_str()));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventStarted, 1, 10s));
    nginx.KillHard();
    EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 3, 10s));
    context.Close();
}

TEST(RtmpClient, UnknownHostIsRefusedAtConnect)
{
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL("rtmp://no-such-host.invalid/live/x"));
    EXPECT_FALSE(context.Connect(nullptr, nullptr));
    EXPECT_FALSE(context.IsOpen());
    EXPECT_EQ(context.Backlog(), 0xFFFFFFFFull);
    context.Close();
    EXPECT_TRUE(recorder.Events().empty());
}

TEST(RtmpClient, RefusedPortRaisesEventOneOnEveryTickUntilClose)
{
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/live/x";
    ASSERT_TRUE(context.SetupURL(url.c_str()));
    ASSERT_TRUE(context.Connect(nullptr, nullptr));
    EXPECT_TRUE(context.IsOpen());
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 4, 10s));
    context.Close();
    const std::vector<int32_t> events = recorder.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), kRtmpEventFailed), static_cast<long>(events.size()));
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.lastObject, &context);
}

// ---- Against a scripted peer --------------------------------------------------------------

TEST(RtmpClient, StalledHandshakeTimesOut)
{
    FakeServer server;
    server.Run([](Peer& peer) {
        std::string c0c1, more;
        EXPECT_TRUE(peer.ReadRaw(1537, &c0c1));
        EXPECT_EQ(c0c1[0], 3);
        // Never answers; nothing but C0+C1 arrives until the client gives up and closes.
        EXPECT_FALSE(peer.ReadRaw(1, &more));
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL((server.Url("app/stream") + " timeout=1").c_str()));
    ASSERT_TRUE(context.Connect(nullptr, nullptr));
    // A message handed over before the handshake is through never reaches the wire.
    std::string text = "early";
    RtmpPacket early{};
    early.messageType = kRtmpData;
    early.chunkStreamId = 4;
    early.body = text.data();
    early.bodySize = static_cast<uint32_t>(text.size());
    context.SendPacket(&early, false);
    EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 1, 10s));
    EXPECT_EQ(recorder.Count(kRtmpEventStarted), 0);
    context.Close();
    server.Join();
}

// A peer that finishes the handshake and then says nothing: the link's time-out applies there too.
TEST(RtmpClient, SilentPeerAfterTheHandshakeTimesOut)
{
    FakeServer server;
    server.Run([](Peer& peer) {
        WireMessage connect;
        EXPECT_TRUE(peer.Handshake());
        EXPECT_TRUE(peer.ReadCommand("connect", &connect));
        EXPECT_TRUE(peer.ReadUntilClosed());
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL((server.Url("app/stream") + " timeout=1").c_str()));
    ASSERT_TRUE(context.Connect(nullptr, nullptr));
    EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 1, 10s));
    EXPECT_EQ(recorder.Count(kRtmpEventStarted), 0);
    context.Close();
    server.Join();
}

// One chunk of a ping request (user control event 6) on chunk stream 2.
std::string PingChunk(uint8_t value)
{
    return std::string("\x02\x00\x00\x00\x00\x00\x06\x04\x00\x00\x00\x00\x00\x06\x00\x00\x00", 17) + char(value);
}

// The peer drops the connection while the client still answers its pings: the answers fail
// with the connection, and the process (which keeps the default SIGPIPE action here) lives on.
TEST(RtmpClient, PeerClosingWhileRepliesAreWrittenFailsTheConnectionOnly)
{
    FakeServer server;
    server.Run([](Peer& peer) {
        WireMessage connect;
        EXPECT_TRUE(peer.Handshake());
        EXPECT_TRUE(peer.ReadCommand("connect", &connect));
        std::string pings;
        for (int i = 0; i < 400; ++i) {
            pings += PingChunk(uint8_t(i));
        }
        peer.SendRaw(pings);
        // The peer's socket closes with the script, the client's answers unread.
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(SetupPlayer(context, server.Url("app/stream")));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 1, 10s));
    context.Close();
    server.Join();
}

// Heap bytes in use, as the C library counts them (0 under a sanitizer, which keeps its own).
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Commands whose nested object breaks off after many properties: decoding them must not keep
// anything, however many arrive.
TEST(RtmpClient, DamagedCommandsLeaveNothingBehind)
{
    // "onStatus", 0, null, then an object of 'a': null properties ended by a type the client
    // does not read.
    std::string damaged("\x02\x00\x08onStatus\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x03", 22);
    while (damaged.size() < 60000) {
        damaged += std::string("\x00\x01\x61\x05", 4);
    }
    damaged += std::string("\x00\x01\x62\x04", 4);
    constexpr int kBodies = 20;
    std::atomic<bool> handled{false};
    FakeServer server;
    server.Run([&](Peer& peer) {
        peer.timeout = std::chrono::seconds(60);
        WireMessage connect, message;
        EXPECT_TRUE(peer.Handshake());
        EXPECT_TRUE(peer.ReadCommand("connect", &connect));
        for (int i = 0; i < kBodies; ++i) {
            peer.Send({kRtmpCommand, 3, 0, 0, damaged});
        }
        // The answer to a ping after them shows they were all handled.
        peer.SendRaw(PingChunk(7));
        do {
            ASSERT_TRUE(peer.Read(&message));
        } while (!(message.type == kRtmpUserControl && Hex(message.body, 2) == "0007"));
        handled = true;
        EXPECT_TRUE(peer.ReadUntilClosed());
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    // The peer never answers connect: a time-out long enough for a slow (sanitized) build.
    RtmpUrlParts parts;
    ASSERT_TRUE(RtmpParseUrl(server.Url("app/stream").c_str(), &parts));
    context.SetupStream(parts, true, 60);
    const size_t before = HeapInUse();
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    EXPECT_TRUE(waitUntil([&] { return handled.load(); }, 60s));
    const size_t after = HeapInUse();
    context.Close();
    server.Join();
    EXPECT_EQ(recorder.Count(kRtmpEventFailed), 0);
    // 20 bodies of 15,000 properties each would keep over ten megabytes.
    EXPECT_LT(after, before + 4 * 1024 * 1024);
}

// The peer's half of connect and createStream; returns the connect command. `seen` receives the
// messages that came between the two.
WireMessage AcceptConnection(Peer& peer, const std::string& secureToken = {}, std::vector<WireMessage>* seen = nullptr)
{
    WireMessage connect, message;
    EXPECT_TRUE(peer.Handshake());
    EXPECT_TRUE(peer.ReadCommand("connect", &connect));
    peer.SendCommand("_result", connect.TransactionId(), [&](AmfBody& body) {
        body.ObjectStart();
        body.NamedString("level", "status");
        body.NamedString("code", "NetConnection.Connect.Success");
        if (!secureToken.empty()) {
            body.NamedString("secureToken", secureToken);
        }
        body.ObjectEnd();
    });
    while (peer.Read(&message) && message.CommandName() != "createStream") {
        if (seen) {
            seen->push_back(message);
        }
    }
    EXPECT_EQ(message.CommandName(), "createStream");
    peer.SendCommand("_result", message.TransactionId(), [](AmfBody& body) { body.Number(1); });
    return connect;
}

void SendStatus(Peer& peer, const char* code)
{
    AmfBody body;
    body.String("onStatus");
    body.Number(0);
    body.Null();
    body.ObjectStart();
    body.NamedString("level", "status");
    body.NamedString("code", code);
    body.ObjectEnd();
    WireMessage message;
    message.type = kRtmpCommand;
    message.chunkStream = 5;
    message.stream = 1;
    message.body.assign(body.Data(), body.Size());
    peer.Send(message);
}

TEST(RtmpClient, PublisherSpeaksItsCommandsDrainsItsQueueAndClosesTheStream)
{
    FakeServer server;
    const std::string tcUrl = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/app";
    const std::string big(5000, 'v');
    std::atomic<bool> mediaArrived{false};
    server.Run([&](Peer& peer) {
        std::vector<WireMessage> seen;
        WireMessage connect = AcceptConnection(peer, XxteaEncryptHex("#ed%h0#w@1", "12345678"), &seen);
        // The secure token is answered before the stream is released and announced.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].CommandName(), "secureTokenResponse");
        EXPECT_EQ(seen[0].StringAt(3), "12345678");
        EXPECT_EQ(seen[1].CommandName(), "releaseStream");
        EXPECT_EQ(seen[1].StringAt(3), "stream");
        EXPECT_EQ(seen[2].CommandName(), "FCPublish");
        EXPECT_EQ(connect.FindString("app"), "app");
        EXPECT_EQ(connect.FindString("type"), "nonprivate");
        EXPECT_EQ(connect.FindString("tcUrl"), tcUrl);
        EXPECT_FALSE(connect.HasProperty("flashVer"));
        EXPECT_FALSE(connect.HasProperty("fpad"));

        WireMessage publish, message;
        ASSERT_TRUE(peer.ReadCommand("publish", &publish));
        EXPECT_EQ(publish.stream, 1);
        EXPECT_EQ(publish.chunkStream, 4);
        SendStatus(peer, "NetStream.Publish.Start");
        // Streaming starts with a 4096-byte chunk size, then the queued media.
        ASSERT_TRUE(peer.Read(&message));
        EXPECT_EQ(message.type, kRtmpSetChunkSize);
        EXPECT_EQ(Hex(message.body, 4), "00001000");
        // The queued video (timer) and a message sent from the owner's thread (posted to the
        // loop), in either order.
        WireMessage video, data;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(peer.Read(&message));
            (message.type == kRtmpVideo ? video : data) = message;
        }
        EXPECT_EQ(video.stream, 1);
        EXPECT_EQ(video.timestamp, 40u);
        EXPECT_EQ(video.body, big);
        EXPECT_EQ(data.type, kRtmpData);
        EXPECT_EQ(data.body, "metadata");
        mediaArrived = true;
        // Close: the stream is unpublished and deleted before the socket goes.
        ASSERT_TRUE(peer.ReadCommand("FCUnpublish", &message));
        ASSERT_TRUE(peer.ReadCommand("deleteStream", &message));
        EXPECT_EQ(message.NumberAt(3), 1.0);
        EXPECT_TRUE(peer.ReadUntilClosed());
    });

    CMQueueBuffer queue;
    ASSERT_EQ(queue.Init(50, 115840, 0), 0);
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL((server.Url("app/stream") + " token=#ed%h0#w@1").c_str()));
    context.EnableWrite();
    ASSERT_TRUE(context.Connect(&queue, nullptr));
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventStarted, 1, 10s));
    ASSERT_TRUE(Enqueue(queue, kRtmpVideo, 4, 1, 40, big));
    std::string text = "metadata";
    RtmpPacket data{};
    data.messageType = kRtmpData;
    data.chunkStreamId = 4;
    data.messageStreamId = 1;
    data.body = text.data();
    data.bodySize = static_cast<uint32_t>(text.size());
    EXPECT_TRUE(context.SendPacket(&data, false));
    // The backlog is read from other threads while the loop writes.
    EXPECT_TRUE(waitUntil([&] { return context.Backlog() < 0xFFFFFFFFull && mediaArrived.load(); }, 10s));
    context.Close();
    server.Join();
    EXPECT_EQ(recorder.Count(kRtmpEventFailed), 0);
}

TEST(RtmpClient, PlayerAnswersPingsAcknowledgesAndDropsEarlyMedia)
{
    FakeServer server;
    uint32_t acknowledged = 0;
    uint64_t sentBeforeAck = 0;
    server.Run([&](Peer& peer) {
        WireMessage connect = AcceptConnection(peer);
        EXPECT_EQ(connect.FindString("flashVer"), "MAC 10,0,32,18");
        EXPECT_TRUE(connect.HasProperty("fpad"));
        EXPECT_FALSE(connect.HasProperty("type"));

        WireMessage play, message;
        ASSERT_TRUE(peer.ReadCommand("play", &play));
        EXPECT_EQ(play.stream, 1);
        EXPECT_EQ(play.NumberAt(4), -1000.0); // live
        // Media before the stream plays is dropped.
        peer.Send({kRtmpAudio, 4, 1, 5, "early"});
        // A window of 20000 bytes asks for an acknowledgement every 2000 bytes.
        peer.Send({kRtmpSetPeerBandwidth, 2, 0, 0, std::string("\x00\x00\x4e\x20\x02", 5)});
        SendStatus(peer, "NetStream.Play.Start");
        peer.Send({kRtmpUserControl, 2, 0, 0, std::string("\x00\x06\x01\x02\x03\x04", 6)});
        for (;;) {
            ASSERT_TRUE(peer.Read(&message));
            if (message.type == kRtmpUserControl && Hex(message.body, 2) == "0007") {
                break;
            }
        }
        EXPECT_EQ(Hex(message.body, 6), "000701020304");
        for (uint32_t i = 0; i < 5; ++i) {
            peer.Send({kRtmpAudio, 4, 1, 100 + 23 * i, std::string(1000, char('a' + i))});
        }
        sentBeforeAck = peer.bytesSent();
        for (;;) {
            ASSERT_TRUE(peer.Read(&message));
            if (message.type == kRtmpAcknowledgement) {
                break;
            }
        }
        const auto* b = reinterpret_cast<const uint8_t*>(message.body.data());
        acknowledged = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        // Closing a played stream deletes it without unpublishing.
        do {
            ASSERT_TRUE(peer.Read(&message));
            EXPECT_NE(message.CommandName(), "FCUnpublish");
        } while (message.CommandName() != "deleteStream");
        EXPECT_EQ(message.NumberAt(3), 1.0);
        EXPECT_TRUE(peer.ReadUntilClosed());
    });

    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(SetupPlayer(context, server.Url("app/stream")));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.media.size() >= 5; }, 10s));
    context.Close();
    server.Join();

    const std::vector<Recorder::Media> media = recorder.MediaSnapshot();
    ASSERT_EQ(media.size(), 5u);
    EXPECT_EQ(media[0].body, std::string(1000, 'a'));
    EXPECT_EQ(media[4].timestamp, 100u + 23 * 4);
    EXPECT_GT(acknowledged, 2000u);
    EXPECT_LE(acknowledged, sentBeforeAck);
    EXPECT_EQ(recorder.Count(kRtmpEventStarted), 1);
}

// What the player says to the peer's other commands, or that they end the stream.
struct CommandCase {
    const char* name;
    std::string command; // a command name, or an onStatus code
    double transactionId;
    std::string reply; // empty: the connection fails instead
};
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class PeerCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(PeerCommand, IsAnsweredOrEndsTheStream)
{
    const CommandCase c = GetParam();
    std::atomic<bool> answered{false};
    FakeServer server;
    server.Run([&](Peer& peer) {
        AcceptConnection(peer);
        WireMessage message;
        ASSERT_TRUE(peer.ReadCommand("play", &message));
        SendStatus(peer, "NetStream.Play.Start");
        if (c.command.starts_with("NetStream.")) {
            SendStatus(peer, c.command.c_str());
        } else {
            peer.SendCommand(c.command, c.transactionId, nullptr);
        }
        if (!c.reply.empty()) {
            ASSERT_TRUE(peer.ReadCommand(c.reply, &message));
            if (c.transactionId != 0) {
                EXPECT_EQ(message.TransactionId(), c.transactionId);
            }
            answered = true;
        }
        peer.ReadUntilClosed();
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL(server.Url("app/stream").c_str()));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventStarted, 1, 10s));
    if (c.reply.empty()) {
        EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 2, 10s));
    } else {
        EXPECT_TRUE(waitUntil([&] { return answered.load(); }, 10s));
        EXPECT_EQ(recorder.Count(kRtmpEventFailed), 0);
    }
    context.Close();
    server.Join();
}

INSTANTIATE_TEST_SUITE_P(Table, PeerCommand,
                         testing::Values(CommandCase{"BandwidthDone", "onBWDone", 0, "_checkbw"},
                                         CommandCase{"BandwidthCheck", "_onbwcheck", 7, "_result"},
                                         CommandCase{"Ping", "ping", 9, "pong"}, CommandCase{"Close", "close", 0, ""},
                                         CommandCase{"Unsubscribed", "onFCUnsubscribe", 0, ""},
                                         CommandCase{"PlayStop", "NetStream.Play.Stop", 0, ""},
                                         CommandCase{"Unpublished", "NetStream.Play.UnpublishNotify", 0, ""},
                                         CommandCase{"PlayFailed", "NetStream.Play.Failed", 0, ""}),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The publisher of a played stream goes while the server keeps the player's connection: it says
// so with a stream EOF alone, or (a play of a name nobody publishes) says nothing after the start.
// The silence that follows ends the stream once the link's time-out passes; a publisher back on
// the name within it is followed on the same connection. Before its first media a stream gets a
// longer wait, as a server may hold a new player's media until the next key frame.
TEST(RtmpClient, APlayedStreamThatFallsSilentEndsAfterTheTimeOut)
{
    const struct {
        const char* name;
        int firstAfterMs; // silence between the start and the first media; -1: no media ever
        bool streamEof;   // after its first media the server says the publisher left
        int againAfterMs; // then silence, then media for three time-outs (after a stream begin); -1: none
        bool ended;
    } rows[] = {
        {"a stream EOF, then silence", 0, true, -1, true},
        {"a start and never any media", -1, false, -1, true},
        {"a stream EOF, then a publisher back on the name", 0, true, 300, false},
        {"the first media held for two time-outs", 2000, false, 0, false},
        {"media, then silence for two time-outs", 0, false, 2000, true},
    };
    const std::string eof("\x00\x01\x00\x00\x00\x01", 6), begin("\x00\x00\x00\x00\x00\x01", 6);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> sent{false};
        FakeServer server;
        server.Run([&](Peer& peer) {
            peer.timeout = std::chrono::seconds(60); // the connection stays until the client closes it
            AcceptConnection(peer);
            WireMessage play;
            ASSERT_TRUE(peer.ReadCommand("play", &play));
            SendStatus(peer, "NetStream.Play.Start");
            uint32_t at = 0;
            const auto audio = [&](int count) {
                for (int i = 0; i < count; ++i, at += 100) {
                    peer.Send({kRtmpAudio, 4, 1, at, "sound"});
                    std::this_thread::sleep_for(100ms);
                }
            };
            if (row.firstAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(row.firstAfterMs));
                audio(3);
            }
            if (row.streamEof) {
                peer.Send({kRtmpUserControl, 2, 0, 0, eof});
            }
            if (row.againAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(row.againAfterMs));
                if (row.streamEof) {
                    peer.Send({kRtmpUserControl, 2, 0, 0, begin});
                    at = 0;
                }
                audio(30);
            }
            sent = true;
            peer.ReadUntilClosed();
        });
        Recorder recorder;
        RtmpContext context;
        context.Init(&Recorder::Notify, &recorder);
        RtmpUrlParts parts;
        ASSERT_TRUE(RtmpParseUrl(server.Url("app/stream").c_str(), &parts));
        context.SetupStream(parts, true, 1);
        ASSERT_TRUE(context.Connect(nullptr, &recorder));
        ASSERT_TRUE(recorder.WaitForEvent(kRtmpEventStarted, 1, 10s));
        if (row.ended) {
            EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 1, 10s)) << "the player waits on a silent stream";
        } else {
            ASSERT_TRUE(waitUntil([&] { return sent.load(); }, 20s));
            EXPECT_EQ(recorder.Count(kRtmpEventFailed), 0) << "the stream is given up while it goes on";
            EXPECT_GE(recorder.MediaSnapshot().size(), 33u);
        }
        context.Close();
        server.Join();
    }
}

std::string Metadata(double duration)
{
    AmfBody body;
    body.String("onMetaData");
    body.ObjectStart();
    body.NamedNumber("duration", duration);
    body.NamedNumber("videocodecid", 7);
    body.ObjectEnd();
    return std::string(body.Data(), body.Size());
}

// One FLV tag as it sits inside an aggregate message.
std::string FlvTagBytes(uint8_t type, uint32_t timestamp, const std::string& data)
{
    std::string tag;
    const uint32_t size = static_cast<uint32_t>(data.size());
    for (uint32_t v : {uint32_t(type), size >> 16, size >> 8, size, timestamp >> 16, timestamp >> 8, timestamp,
                       timestamp >> 24, 0u, 0u, 0u}) {
        tag.push_back(static_cast<char>(v & 0xFF));
    }
    tag += data;
    const uint32_t back = size + 11;
    for (uint32_t v : {back >> 24, back >> 16, back >> 8, back}) {
        tag.push_back(static_cast<char>(v & 0xFF));
    }
    return tag;
}

TEST(RtmpClient, MetadataAndAggregatesGiveTheDuration)
{
    std::atomic<bool> next{false};
    FakeServer server;
    server.Run([&](Peer& peer) {
        AcceptConnection(peer);
        WireMessage message;
        ASSERT_TRUE(peer.ReadCommand("play", &message));
        SendStatus(peer, "NetStream.Play.Start");
        peer.Send({kRtmpData, 5, 1, 0, Metadata(12.5)});
        peer.Send({kRtmpAudio, 4, 1, 10, "first"});
        ASSERT_TRUE(waitUntil([&] { return next.load(); }, 10s));
        // Media inside an aggregate is not delivered; its metadata is read.
        peer.Send({kRtmpAggregate, 5, 1, 20,
                   FlvTagBytes(kRtmpVideo, 20, "frame") + FlvTagBytes(kRtmpData, 20, Metadata(30))});
        peer.Send({kRtmpAudio, 4, 1, 40, "second"});
        peer.ReadUntilClosed();
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL(server.Url("app/stream").c_str()));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.media.size() >= 1; }, 10s));
    EXPECT_EQ(context.Duration(), 12.5);
    next = true;
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.media.size() >= 2; }, 10s));
    context.Close();
    server.Join();
    EXPECT_EQ(context.Duration(), 30.0);
    const std::vector<Recorder::Media> media = recorder.MediaSnapshot();
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[1].body, "second");
}

struct HostileCase {
    const char* name;
    std::string bytes; // sent right after the handshake
};
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostilePeer : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeer, FailsTheConnectionInsteadOfFollowing)
{
    FakeServer server;
    server.Run([bytes = GetParam().bytes](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        peer.SendRaw(bytes);
        peer.ReadUntilClosed();
    });
    Recorder recorder;
    RtmpContext context;
    context.Init(&Recorder::Notify, &recorder);
    ASSERT_TRUE(context.SetupURL(server.Url("app/stream").c_str()));
    ASSERT_TRUE(context.Connect(nullptr, &recorder));
    EXPECT_TRUE(recorder.WaitForEvent(kRtmpEventFailed, 2, 10s));
    context.Close();
    server.Join();
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostilePeer,
    testing::Values(HostileCase{"ChunkSizeZero", std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00"
                                                             "\x00\x00\x00\x00",
                                                             16)},
                    HostileCase{"ChunkSizeTopBit", std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00"
                                                               "\x80\x00\x00\x00",
                                                               16)},
                    HostileCase{"SixteenMegabyteMessage",
                                std::string("\x04\x00\x00\x00\xff\xff\xff\x09\x01\x00\x00\x00", 12)}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rtmptest
