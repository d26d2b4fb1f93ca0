// The engine handle layer against doubles of the engine objects: states, codes, the order of
// calls into the objects, and the way events reach the application.
#include "native/src/engine/mengine.h"
#include "native/src/engine/mengineobjects.h"

#include "native/codecs/platform/mplatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every call into the doubles, in order.
std::vector<std::string> g_calls;

struct FakePlayer : IPlayer {
    int32_t openResult = 0, startResult = 0, stopResult = 0;
    bool opened = false;
    std::string url;
    ~FakePlayer() override { g_calls.push_back("player.delete"); }
    int32_t Open(const MPlayerOpenParams& params) override
    {
        g_calls.push_back("player.open");
        if (opened) {
            return kMEngineNotReady; // what the player says when already open
        }
        url = params.url;
        opened = openResult == 0;
        return openResult;
    }
    int32_t Start() override
    {
        g_calls.push_back("player.start");
        return startResult;
    }
    int32_t Stop() override
    {
        g_calls.push_back("player.stop");
        return stopResult;
    }
    int32_t Close() override
    {
        g_calls.push_back("player.close");
        return 0;
    }
};

struct FakeCamera : ICameraSource {
    ~FakeCamera() override { g_calls.push_back("camera.delete"); }
    int32_t Configure(int32_t p) override
    {
        g_calls.push_back("camera.configure " + std::to_string(p));
        return 0;
    }
    int32_t SetParam(uint32_t id, void* value) override
    {
        g_calls.push_back("camera.param " + std::to_string(id));
        lastValue = value;
        return 7;
    }
    int32_t Start() override
    {
        g_calls.push_back("camera.start");
        return 0;
    }
    int32_t StopDevice() override
    {
        g_calls.push_back("camera.stop");
        return 0;
    }
    void* lastValue = nullptr;
};

std::string Describe(const MAudioFormat& f)
{
    char text[128];
    snprintf(text, sizeof text, "%08x %d %d %d %d %d %d %d", f.codec, f.reserved0, f.channels, f.bitsPerSample,
             f.reserved1, f.sampleRate, f.bitRate, f.headerBytes);
    return text;
}

std::string Describe(const MVideoFormat& f)
{
    char text[128];
    snprintf(text, sizeof text, "%08x %d %d %d %d %d %d", f.codec, f.reserved0, f.width, f.height, f.frameRate,
             f.bitRate, f.reserved1);
    return text;
}

struct FakeSender : IRtmpSender {
    int32_t connectResult = 0, disconnectResult = 0;
    void* connection = nullptr;
    ~FakeSender() override { g_calls.push_back("sender.delete"); }
    int32_t SetAudioFormat(const MAudioFormat* f) override
    {
        g_calls.push_back("sender.audio " + Describe(*f));
        return 0;
    }
    int32_t SetVideoFormat(MVideoFormat* f) override
    {
        g_calls.push_back("sender.video " + Describe(*f));
        return 0;
    }
    int32_t Connect(const char* url) override
    {
        g_calls.push_back(std::string("sender.connect ") + url);
        return connectResult;
    }
    int32_t Disconnect() override
    {
        g_calls.push_back("sender.disconnect");
        return disconnectResult;
    }
    void* Connection() const override { return connection; }
    void OnConnected() override { g_calls.push_back("sender.header"); }
};

struct FakeEncoder : IEncodeThread {
    int32_t prepareResult = 0, startResult = 0, mute = 0;
    ~FakeEncoder() override { g_calls.push_back("encoder.delete"); }
    void SetAudioInputParam(int32_t v) override { g_calls.push_back("encoder.input " + std::to_string(v)); }
    int32_t SetAudioFormat(const MAudioFormat* f) override
    {
        g_calls.push_back("encoder.audio " + Describe(*f));
        return 0;
    }
    int32_t SetVideoFormat(MVideoFormat* f) override
    {
        g_calls.push_back("encoder.video " + Describe(*f));
        return 0;
    }
    int32_t Prepare() override
    {
        g_calls.push_back("encoder.prepare");
        return prepareResult;
    }
    void Bind(ICameraSource* camera, IRtmpSender* sender) override
    {
        g_calls.push_back(camera && sender ? "encoder.bind" : "encoder.unbind");
    }
    int32_t Start() override
    {
        g_calls.push_back("encoder.start");
        return startResult;
    }
    int32_t Stop() override
    {
        g_calls.push_back("encoder.stop");
        return 0;
    }
    void SetMute(int32_t flag) override { mute = flag; }
};

// Makes doubles and keeps the latest of each so a test can set their answers.
struct FakeFactory : IEngineFactory {
    bool withCamera = true, withSender = true;
    FakePlayer* player = nullptr;
    FakeCamera* camera = nullptr;
    FakeEncoder* encoder = nullptr;
    FakeSender* sender = nullptr;
    MEngineHandle* boundHandle = nullptr;
    IPlayer* CreatePlayer(MEngineHandle* handle) override
    {
        boundHandle = handle;
        return player = new FakePlayer;
    }
    ICameraSource* CreateCamera() override { return camera = withCamera ? new FakeCamera : nullptr; }
    IEncodeThread* CreateEncoder(MEngineHandle* handle) override
    {
        boundHandle = handle;
        return encoder = new FakeEncoder;
    }
    IRtmpSender* CreateSender(MEngineHandle* handle) override { return sender = withSender ? new FakeSender : nullptr; }
};

struct Event {
    int32_t code;
    void* object;
    int32_t argument;
    void* user;
    void* user2;
};
std::vector<Event> g_events;
int32_t RecordEvent(int32_t code, void* object, int32_t argument, void* user, void* user2)
{
    g_events.push_back({code, object, argument, user, user2});
    return 0;
}

class EngineHandles : public testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_events.clear();
        previous = MEngineSetFactory(&factory);
    }
    void TearDown() override { MEngineSetFactory(previous); }

    MPlayerOpenParams Params(const std::string& url)
    {
        MPlayerOpenParams params{};
        params.right = 320;
        params.bottom = 568;
        snprintf(params.url, sizeof params.url, "%s", url.c_str());
        return params;
    }
    MPublisherConfig Config(const char* url) { return {288, 352, 320, 240, 10, 200000, -1, -1, 44100, 2, 40000, url}; }

    FakeFactory factory;
    IEngineFactory* previous = nullptr;
};

// ---- Player -------------------------------------------------------------------------------

TEST_F(EngineHandles, PlayerLifeCycle)
{
    MEngineHandle* handle = MPlayerCreate(nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(factory.boundHandle, handle);
    EXPECT_EQ(handle->state, kMEngineCreated);

    // Start before open is refused and changes nothing.
    EXPECT_EQ(MPlayerStart(handle), kMEngineBadHandle);
    EXPECT_EQ(handle->state, kMEngineCreated);

    MPlayerOpenParams params = Params("rtmp://host/live/room");
    EXPECT_EQ(MPlayerOpen(handle, &params), kMEngineOk);
    EXPECT_EQ(handle->state, kMEngineConfigured);
    EXPECT_EQ(factory.player->url, "rtmp://host/live/room");
    // Open twice: the player's own answer passes through.
    EXPECT_EQ(MPlayerOpen(handle, &params), kMEngineNotReady);

    factory.player->startResult = 1027;
    EXPECT_EQ(MPlayerStart(handle), 1027);
    EXPECT_EQ(handle->state, kMEngineRunning);
    EXPECT_EQ(MPlayerStart(handle), kMEngineBadHandle);

    // Stop reports success whatever the player said.
    factory.player->stopResult = 9;
    EXPECT_EQ(MPlayerStop(handle), kMEngineOk);
    EXPECT_EQ(handle->state, kMEngineStopped);
    EXPECT_EQ(MPlayerStart(handle), kMEngineBadHandle);

    g_calls.clear();
    EXPECT_EQ(MPlayerDestroy(handle), kMEngineOk);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"player.close", "player.delete"}));
}

TEST_F(EngineHandles, FailedOpenLeavesThePlayerCreated)
{
    MEngineHandle* handle = MPlayerCreate(nullptr);
    ASSERT_NE(handle, nullptr);
    factory.player->openResult = 0x1002;
    MPlayerOpenParams params = Params("rtmp://host/live/room");
    EXPECT_EQ(MPlayerOpen(handle, &params), 0x1002);
    EXPECT_EQ(handle->state, kMEngineCreated);
    EXPECT_EQ(MPlayerStart(handle), kMEngineBadHandle);
    MPlayerDestroy(handle);
}

TEST_F(EngineHandles, PlayUrlMustFitItsBuffer)
{
    MEngineHandle* handle = MPlayerCreate(nullptr);
    ASSERT_NE(handle, nullptr);
    MPlayerOpenParams params{};
    std::memset(params.url, 'a', sizeof params.url); // 512 characters, no terminator
    EXPECT_EQ(MPlayerOpen(handle, &params), kMEngineBadArgument);
    EXPECT_EQ(handle->state, kMEngineCreated);
    EXPECT_TRUE(g_calls.empty()) << "the player never saw the URL";

    params.url[sizeof params.url - 1] = '\0'; // 511 characters fit
    EXPECT_EQ(MPlayerOpen(handle, &params), kMEngineOk);
    EXPECT_EQ(factory.player->url.size(), 511u);
    MPlayerDestroy(handle);
}

TEST_F(EngineHandles, NullHandleIsRefusedEverywhere)
{
    MPlayerOpenParams params = Params("rtmp://host/live/room");
    MPublisherConfig config = Config("rtmp://host/live/room");
    EXPECT_EQ(MPlayerOpen(nullptr, &params), kMEngineBadHandle);
    EXPECT_EQ(MPlayerStart(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPlayerStop(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPlayerDestroy(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPublisherConfigure(nullptr, &config), kMEngineBadHandle);
    EXPECT_EQ(MPublisherStartCapture(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPublisherStart(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPublisherStop(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPublisherDestroy(nullptr), kMEngineBadHandle);
    EXPECT_EQ(MPublisherSetMute(nullptr, 1), kMEngineBadHandle);
    EXPECT_EQ(MPublisherSetCameraParam(nullptr, kMParamCameraPicture, nullptr), kMEngineOk);
    EXPECT_EQ(MEngineNotify(nullptr, kMEngineEventStreaming, nullptr, 0), kMEngineBadHandle);
    EXPECT_TRUE(g_calls.empty());

    MEngineHandle* player = MPlayerCreate(nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MPlayerOpen(player, nullptr), kMEngineBadHandle);
    MPlayerDestroy(player);
}

TEST_F(EngineHandles, PublisherOperationsOnAPlayerHandle)
{
    MEngineHandle* handle = MPlayerCreate(nullptr);
    ASSERT_NE(handle, nullptr);
    MPublisherConfig config = Config("rtmp://host/live/room");
    EXPECT_EQ(MPublisherSetMute(handle, 1), kMEngineBadHandle);
    EXPECT_EQ(MPublisherSetCameraParam(handle, kMParamCameraPicture, nullptr), kMEngineOk);
    EXPECT_EQ(MPublisherConfigure(handle, &config), kMEngineBadHandle);
    EXPECT_EQ(MPublisherStart(handle), kMEngineBadHandle);
    MPlayerDestroy(handle);
}

TEST_F(EngineHandles, CreationFailsWithoutMemoryOrObjects)
{
    MMemSetFailHook([](void*, int32_t) { return 1; }, nullptr);
    EXPECT_EQ(MPlayerCreate(nullptr), nullptr);
    EXPECT_EQ(MPublisherCreate(nullptr, nullptr, nullptr), nullptr);
    MMemSetFailHook(nullptr, nullptr);

    factory.withCamera = false;
    EXPECT_EQ(MPublisherCreate(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"encoder.delete", "sender.delete"}));

    MEngineSetFactory(nullptr);
    EXPECT_EQ(MPlayerCreate(nullptr), nullptr);
}

// ---- Publisher ----------------------------------------------------------------------------

TEST_F(EngineHandles, PublisherLifeCycle)
{
    int user = 0;
    MEngineHandle* handle = MPublisherCreate(&RecordEvent, &user, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->state, kMEngineCreated);
    EXPECT_EQ(MPublisherStartCapture(handle), kMEngineBadHandle); // not configured yet

    MPublisherConfig config = Config("rtmp://host/live/room");
    EXPECT_EQ(MPublisherConfigure(handle, &config), kMEngineOk);
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "encoder.input -1",
                           "encoder.audio 61616320 0 2 16 0 44100 40000 0",
                           "sender.audio 61616320 0 2 16 0 44100 40000 0",
                           "encoder.video 32363420 0 320 240 10 200000 0",
                           "sender.video 32363420 0 320 240 10 200000 0",
                           "encoder.prepare",
                           "camera.configure -1",
                           "camera.param " + std::to_string(kMParamPublisherConfig),
                           "encoder.bind",
                       }));
    EXPECT_EQ(factory.camera->lastValue, &config);
    EXPECT_STREQ(handle->url, "rtmp://host/live/room");
    EXPECT_EQ(handle->state, kMEngineConfigured);

    g_calls.clear();
    EXPECT_EQ(MPublisherStartCapture(handle), kMEngineOk);
    EXPECT_EQ(handle->state, kMEngineRunning);
    factory.encoder->startResult = 4098;
    EXPECT_EQ(MPublisherStart(handle), 4098);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"camera.start", "sender.connect rtmp://host/live/room", "encoder.bind",
                                                 "camera.start", "encoder.start"}));

    MCameraFrame frame{};
    EXPECT_EQ(MPublisherSetCameraParam(handle, kMParamCameraPicture, &frame), 7);
    EXPECT_EQ(factory.camera->lastValue, &frame);
    EXPECT_EQ(MPublisherSetMute(handle, 1), kMEngineOk);
    EXPECT_EQ(factory.encoder->mute, 1);

    g_calls.clear();
    factory.sender->disconnectResult = 0;
    EXPECT_EQ(MPublisherStop(handle), kMEngineOk);
    EXPECT_EQ(handle->state, kMEngineStopped);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"camera.stop", "encoder.stop", "sender.disconnect", "encoder.unbind"}));

    // A retry after a network alert starts again from the stopped state.
    factory.encoder->startResult = 0;
    EXPECT_EQ(MPublisherStart(handle), kMEngineOk);
    EXPECT_EQ(handle->state, kMEngineRunning);

    g_calls.clear();
    EXPECT_EQ(MPublisherDestroy(handle), kMEngineOk);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"camera.delete", "encoder.delete", "sender.delete"}));
}

TEST_F(EngineHandles, PublisherConfigureRefusalsChangeNothing)
{
    MEngineHandle* handle = MPublisherCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(MPublisherConfigure(handle, nullptr), kMEngineBadHandle);

    const std::string tooLong = "rtmp://host/live/" + std::string(256 - 17, 'x'); // 256 characters
    MPublisherConfig config = Config(tooLong.c_str());
    EXPECT_EQ(MPublisherConfigure(handle, &config), kMEngineBadArgument);
    config.url = nullptr;
    EXPECT_EQ(MPublisherConfigure(handle, &config), kMEngineBadArgument);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(handle->state, kMEngineCreated);

    // The encode thread's error comes back as is and the camera is left alone.
    const std::string longest = tooLong.substr(0, 255);
    config.url = longest.c_str();
    factory.encoder->prepareResult = 0x3001;
    EXPECT_EQ(MPublisherConfigure(handle, &config), 0x3001);
    EXPECT_EQ(handle->state, kMEngineCreated);
    EXPECT_EQ(g_calls.back(), "encoder.prepare");

    factory.encoder->prepareResult = 0;
    EXPECT_EQ(MPublisherConfigure(handle, &config), kMEngineOk);
    EXPECT_EQ(std::string(handle->url), longest);
    MPublisherDestroy(handle);
}

TEST_F(EngineHandles, PublisherStartFailsWhenTheSenderCannotConnect)
{
    MEngineHandle* handle = MPublisherCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    MPublisherConfig config = Config("rtmp://host/live/room");
    ASSERT_EQ(MPublisherConfigure(handle, &config), kMEngineOk);
    g_calls.clear();
    factory.sender->connectResult = 1024;
    EXPECT_EQ(MPublisherStart(handle), kMEngineConnectFailed);
    EXPECT_EQ(handle->state, kMEngineConfigured);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"sender.connect rtmp://host/live/room"}));
    MPublisherDestroy(handle);
}

TEST_F(EngineHandles, PublisherWithoutSenderRefusesEveryOperation)
{
    factory.withSender = false;
    MEngineHandle* handle = MPublisherCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    MPublisherConfig config = Config("rtmp://host/live/room");
    EXPECT_EQ(MPublisherConfigure(handle, &config), kMEngineBadHandle);
    EXPECT_EQ(MPublisherStart(handle), kMEngineBadHandle);
    EXPECT_EQ(MPublisherStop(handle), kMEngineBadHandle);
    MPublisherDestroy(handle);
}

// ---- Events -------------------------------------------------------------------------------

TEST_F(EngineHandles, StreamingEventFromTheOwnConnectionSendsTheHeaderFirst)
{
    int user = 0, user2 = 0;
    MEngineHandle* handle = MPublisherCreate(&RecordEvent, &user, &user2);
    ASSERT_NE(handle, nullptr);
    int connection = 0, other = 0;
    factory.sender->connection = &connection;
    g_calls.clear();

    EXPECT_EQ(MEngineNotify(handle, kMEngineEventStreaming, &connection, 0), kMEngineOk);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"sender.header"}));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].code, kMEngineEventStreaming);
    EXPECT_EQ(g_events[0].object, &connection);
    EXPECT_EQ(g_events[0].user, &user);
    EXPECT_EQ(g_events[0].user2, &user2);

    // Another connection's event 2, or any other code, only reaches the callback.
    g_calls.clear();
    MEngineNotify(handle, kMEngineEventStreaming, &other, 0);
    MEngineNotify(handle, kMEngineEventConnectionFailed, &connection, 0);
    MEngineNotify(handle, kMEngineEventBuffering, reinterpret_cast<void*>(intptr_t{3}), 0);
    EXPECT_TRUE(g_calls.empty());
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[3].object, reinterpret_cast<void*>(intptr_t{3}));

    // A disconnected sender has no connection: nothing to send a header on.
    factory.sender->connection = nullptr;
    MEngineNotify(handle, kMEngineEventStreaming, nullptr, 0);
    EXPECT_TRUE(g_calls.empty());
    MPublisherDestroy(handle);
}

TEST_F(EngineHandles, NullCallbackSwallowsEventsButTheHeaderStillGoes)
{
    MEngineHandle* handle = MPublisherCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    int connection = 0;
    factory.sender->connection = &connection;
    g_calls.clear();
    EXPECT_EQ(MEngineNotify(handle, kMEngineEventStreaming, &connection, 0), kMEngineOk);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"sender.header"}));
    EXPECT_TRUE(g_events.empty());
    MPublisherDestroy(handle);

    MEngineHandle* player = MPlayerCreate(nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MEngineNotify(player, kMEngineEventPlaybackStarted, nullptr, 0), kMEngineOk);
    EXPECT_TRUE(g_events.empty());
    MPlayerDestroy(player);
}

} // namespace
