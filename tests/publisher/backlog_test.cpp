// The encode thread's answer to a socket that falls behind: pictures and sound dropped at their
// limits, and events 3, 4 and 5 raised on the counts that call for them, first against a backlog
// the test sets, then against a real connection whose far end stops reading; and the sender's
// wait for a key frame after a lost picture.
#include "native/src/publisher/cthreadcodec.h"
#include "native/src/publisher/cthreadrtmp.h"
#include "tests/support/rtmp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// A sender whose socket backlog the test sets; it is always connected.
class ThrottledSender : public CThreadRtmp {
public:
    using CThreadRtmp::CThreadRtmp;
    uint64_t Backlog() const override { return backlog; }
    void* Connection() const override { return const_cast<ThrottledSender*>(this); }
    uint64_t backlog = 0;
};

std::vector<int32_t> g_events;

int32_t Record(int32_t code, void*, int32_t, void*, void*)
{
    g_events.push_back(code);
    return 0;
}

} // namespace

TEST(EncodeBacklog, DropsAndEventsFollowTheSocketBacklog)
{
    MEngineHandle handle{};
    handle.callback = Record;
    ThrottledSender sender(&handle);
    CThreadCodec codec(&handle, nullptr);
    const MAudioFormat audio{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};
    MVideoFormat video{kMCodecH264, 0, 320, 240, 10, 200000, 0};
    codec.SetAudioFormat(&audio);
    codec.SetVideoFormat(&video);
    ASSERT_EQ(codec.Prepare(), kMEngineOk);
    codec.Bind(nullptr, &sender);
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 100);
    std::vector<uint8_t> pcm(4096, 0);

    struct Step {
        const char* what;
        bool sound; // else a picture
        uint64_t backlog;
        int repeat;
        std::vector<int32_t> events; // every event so far
    };
    const Step steps[] = {
        {"pictures at the limit go out", false, 60, 3, {}},
        {"eleven pictures over it are dropped quietly", false, 61, 11, {}},
        {"the twelfth raises 3", false, 61, 1, {3}},
        {"eleven more dropped", false, 100, 11, {3}},
        {"the next one sent raises 5", false, 0, 1, {3, 5}},
        {"sound at its limit is still coded", true, 500, 2, {3, 5}},
        {"eleven sound buffers dropped", true, 501, 11, {3, 5}},
        {"the next dropped picture raises 4 instead of counting", false, 61, 1, {3, 5, 4}},
        {"a picture sent again after that raises nothing", false, 0, 1, {3, 5, 4}},
        {"sound dropped again, then a picture sent raises 5", true, 501, 11, {3, 5, 4}},
        {"", false, 0, 1, {3, 5, 4, 5}},
    };
    g_events.clear();
    for (const Step& step : steps) {
        sender.backlog = step.backlog;
        for (int i = 0; i < step.repeat; ++i) {
            if (step.sound) {
                codec.OnPcm(pcm.data(), static_cast<int32_t>(pcm.size()));
            } else {
                EXPECT_EQ(codec.EncodeI420(picture.data()), kMEngineOk) << step.what;
            }
        }
        EXPECT_EQ(g_events, step.events) << step.what;
    }
}

namespace {

using namespace std::chrono_literals;

// A loopback TCP relay between the publisher and the server that can stop reading what the
// publisher sends. Its receive buffer is small, so a stalled relay soon leaves the publisher's
// writes waiting.
class StallingRelay {
public:
    explicit StallingRelay(uint16_t target) : target_(target)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small); // inherited on accept
        sockaddr_in address = Loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this] { Run(); });
    }

    ~StallingRelay()
    {
        quit_ = true;
        thread_.join();
        close(listener_);
    }

    std::string url(const std::string& app, const std::string& stream) const
    {
        return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + app + "/" + stream;
    }
    void stall(bool on) { stalled_ = on; }

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // Moves what `from` has to `to`; false once either side is gone.
    static bool Forward(int from, int to)
    {
        char buffer[4096];
        const ssize_t got = recv(from, buffer, sizeof buffer, 0);
        for (ssize_t sent = 0, n = 0; sent < got; sent += n) {
            if ((n = send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL)) <= 0) {
                return false;
            }
        }
        return got > 0;
    }

    void Run()
    {
        pollfd waiting{listener_, POLLIN, 0};
        while (!quit_ && poll(&waiting, 1, 20) <= 0) {
        }
        if (quit_) {
            return;
        }
        const int client = accept(listener_, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(target_);
        if (client < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(server);
            return;
        }
        for (bool open = true; open && !quit_;) {
            // While stalled the publisher's bytes stay unread; the server's still reach it.
            pollfd fds[2] = {{server, POLLIN, 0}, {client, short(stalled_ ? 0 : POLLIN), 0}};
            if (poll(fds, 2, 20) <= 0) {
                continue;
            }
            if (fds[0].revents) {
                open = Forward(server, client);
            }
            if (open && fds[1].revents) {
                open = Forward(client, server);
            }
        }
        close(client);
        close(server);
    }

    uint16_t target_;
    uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

std::mutex g_relayMutex;
std::vector<int32_t> g_relayEvents; // 3, 4 and 5 only
std::atomic<bool> g_relayStreaming{false};

int32_t RecordRelayed(int32_t code, void*, int32_t, void*, void*)
{
    if (code == kMEngineEventStreaming) {
        g_relayStreaming = true;
    } else if (code >= kMEngineEventVideoDropping && code <= kMEngineEventVideoResumed) {
        std::lock_guard lock(g_relayMutex);
        g_relayEvents.push_back(code);
    }
    return 0;
}

std::vector<int32_t> RelayEvents()
{
    std::lock_guard lock(g_relayMutex);
    return g_relayEvents;
}

} // namespace

TEST(EncodeBacklog, AStalledConnectionDropsPicturesThenSoundAndResumes)
{
    luvotest::ScopedRtmpServer server;
    ASSERT_TRUE(server.ok()) << server.errorLog();
    StallingRelay relay(server.port());

    MEngineHandle handle{};
    handle.callback = RecordRelayed;
    CThreadRtmp sender(&handle);
    handle.sender = &sender;
    CThreadCodec codec(&handle, nullptr);
    const MAudioFormat audio{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};
    // A high rate on noise makes every picture large, so the stalled socket fills in a few.
    MVideoFormat video{kMCodecH264, 0, 320, 240, 10, 4000000, 0};
    codec.SetAudioFormat(&audio);
    codec.SetVideoFormat(&video);
    sender.SetAudioFormat(&audio);
    sender.SetVideoFormat(&video);
    ASSERT_EQ(codec.Prepare(), kMEngineOk);
    codec.Bind(nullptr, &sender);
    g_relayEvents.clear();
    g_relayStreaming = false;
    ASSERT_EQ(sender.Connect(relay.url("live", "stalled").c_str()), kMEngineOk);
    ASSERT_TRUE(luvotest::waitUntil([] { return g_relayStreaming.load(); }, 10s));

    std::vector<uint8_t> picture(320 * 240 * 3 / 2);
    std::mt19937 noise(7);
    const auto nextPicture = [&] {
        for (uint8_t& byte : picture) {
            byte = static_cast<uint8_t>(noise());
        }
        return picture.data();
    };
    std::vector<uint8_t> pcm(4096, 0);
    // Hands units in by the batch (within the send queue), until `done`, and waits for the
    // connection's loop to take them: the backlog moves once the socket is full. The loop
    // drains the queue on its own tick, so unit by unit would take that tick each.
    const auto feed = [&](const std::function<void()>& unit, const std::function<bool()>& done) {
        for (int batch = 0; batch < 100 && !done(); ++batch) {
            const uint64_t before = sender.Backlog();
            for (int i = 0; i < 32 && !done(); ++i) {
                unit();
            }
            luvotest::waitUntil([&] { return sender.Backlog() != before; }, 100ms);
        }
    };

    relay.stall(true);
    // Pictures fill the socket until the writes wait; past 60 waiting writes they are dropped,
    // and every twelfth drop says so.
    feed([&] { EXPECT_EQ(codec.EncodeI420(nextPicture()), kMEngineOk); }, [] { return !RelayEvents().empty(); });
    ASSERT_EQ(RelayEvents(), std::vector<int32_t>{3}) << "backlog " << sender.Backlog();
    for (int i = 0; i < 11; ++i) {
        codec.EncodeI420(nextPicture());
    }
    // Sound still goes out up to 500 waiting writes, then is dropped; the next dropped picture
    // reports the lost sound.
    feed([&] { codec.OnPcm(pcm.data(), static_cast<int32_t>(pcm.size())); },
         [&] { return sender.Backlog() > CThreadCodec::kAudioBacklogLimit; });
    ASSERT_GT(sender.Backlog(), CThreadCodec::kAudioBacklogLimit);
    for (int i = 0; i < 11; ++i) {
        codec.OnPcm(pcm.data(), static_cast<int32_t>(pcm.size()));
    }
    codec.EncodeI420(nextPicture());
    EXPECT_EQ(RelayEvents(), (std::vector<int32_t>{3, 4}));

    // Reading again drains the waiting writes; the next picture goes out and says so.
    relay.stall(false);
    ASSERT_TRUE(luvotest::waitUntil([&] { return sender.Backlog() <= CThreadCodec::kVideoBacklogLimit; }, 20s))
        << sender.Backlog();
    EXPECT_EQ(codec.EncodeI420(nextPicture()), kMEngineOk);
    EXPECT_EQ(RelayEvents(), (std::vector<int32_t>{3, 4, 5}));
    sender.Disconnect();
}

namespace {

// An Annex-B access unit: with `key`, the parameter sets and an IDR slice; otherwise one non-IDR
// slice. Only the NAL types and sizes matter to the sender.
std::vector<uint8_t> AccessUnit(bool key, size_t sliceBytes)
{
    std::vector<uint8_t> unit;
    if (key) {
        unit = {0,    0,    0, 1, 0x67, 0x42, 0x00, 0x0A, 0x95, 0xA0, 0x50, 0x7E,
                0x40, 0x00, 0, 0, 0,    1,    0x68, 0xCE, 0x06, 0x0C, 0x42};
    }
    unit.insert(unit.end(), {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)});
    unit.resize(unit.size() + sliceBytes, 0x5A);
    return unit;
}

} // namespace

// A lost picture (here one too large for a queue unit) leaves the pictures after it predicting
// from one the player never gets: none goes out until the next key frame.
TEST(EncodeBacklog, AfterALostPictureTheSenderWaitsForAKeyFrame)
{
    luvotest::ScopedRtmpServer server;
    ASSERT_TRUE(server.ok()) << server.errorLog();
    MEngineHandle handle{};
    handle.callback = RecordRelayed;
    CThreadRtmp sender(&handle);
    handle.sender = &sender;
    g_relayStreaming = false;
    ASSERT_EQ(sender.Connect(server.url("live", "lost").c_str()), kMEngineOk);
    ASSERT_TRUE(luvotest::waitUntil([] { return g_relayStreaming.load(); }, 10s));

    struct Step {
        const char* what;
        bool key;
        size_t bytes;
        int32_t sent; // Send's answer: 0 queued, 1 dropped
    };
    const Step steps[] = {
        {"a key frame", true, 2000, 0},
        {"a picture after it", false, 500, 0},
        {"a picture too large for a unit", false, 120000, 1},
        {"the picture after the lost one", false, 500, 1},
        {"and the next", false, 500, 1},
        {"the next key frame", true, 2000, 0},
        {"a picture after that", false, 500, 0},
    };
    for (const Step& step : steps) {
        const std::vector<uint8_t> unit = AccessUnit(step.key, step.bytes);
        EXPECT_EQ(sender.Send(unit.data(), static_cast<int32_t>(unit.size()), CThreadRtmp::kVideo, step.key), step.sent)
            << step.what;
    }
    sender.Disconnect();
}
