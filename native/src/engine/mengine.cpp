// The handle layer: checks, state and record copies around the engine objects.
#include "native/src/engine/mengineobjects.h"

#include "native/codecs/platform/mplatform.h"

#include <atomic>
#include <cstring>

namespace {

// Null until a factory is installed, and both create functions then return null. It is atomic
// because a create call loads it while another thread may be swapping it. The factory is borrowed:
// nothing here deletes it.
std::atomic<IEngineFactory*> g_factory{nullptr};

MEngineHandle* AllocateHandle()
{
    auto* handle = static_cast<MEngineHandle*>(MMemAlloc(nullptr, static_cast<int32_t>(sizeof(MEngineHandle))));
    if (handle) {
        // The zero fill is what lets ReleaseHandle run on a half-built record. Object pointers not
        // yet set are null, and deleting null does nothing.
        MMemSet(handle, 0, static_cast<int32_t>(sizeof(MEngineHandle)));
    }
    return handle;
}

// Deletes whatever objects the handle holds (camera first: it feeds the encode thread, which
// feeds the sender) and frees the record.
void ReleaseHandle(MEngineHandle* handle)
{
    // Player and publisher handles share this path, since the objects a handle does not have are
    // null. The player is closed before deletion and its result is dropped.
    if (handle->player) {
        handle->player->Close();
        delete handle->player;
        handle->player = nullptr;
    }
    delete handle->camera;
    handle->camera = nullptr;
    delete handle->encoder;
    handle->encoder = nullptr;
    delete handle->sender;
    handle->sender = nullptr;
    // The record came from MMemAlloc, so it goes back through MMemFree and not delete.
    MMemFree(nullptr, handle);
}

// A null handle or a player's handle fails here. So does a publisher whose sender could not be
// made, because MPublisherCreate gives up only for a missing camera or encoder.
bool HasPublisher(const MEngineHandle* handle)
{
    return handle && handle->sender && handle->encoder;
}

} // namespace

IEngineFactory* MEngineSetFactory(IEngineFactory* factory)
{
    return g_factory.exchange(factory);
}

// ---- Player -------------------------------------------------------------------------------

MEngineHandle* MPlayerCreate(MEngineEventCallback callback, void* user, void* user2)
{
    // Loaded once, so the null test and the CreatePlayer call use the same factory even if another
    // is installed in between.
    IEngineFactory* factory = g_factory.load();
    MEngineHandle* handle = factory ? AllocateHandle() : nullptr;
    if (!handle) {
        return nullptr;
    }
    // Callback and user values are stored before CreatePlayer, because the player receives this
    // handle and reports through it.
    handle->callback = callback;
    handle->user = user;
    handle->user2 = user2;
    handle->player = factory->CreatePlayer(handle);
    if (!handle->player) {
        ReleaseHandle(handle);
        return nullptr;
    }
    handle->state = kMEngineCreated;
    return handle;
}

int32_t MPlayerOpen(MEngineHandle* handle, const MPlayerOpenParams* params)
{
    if (!handle || !params || !handle->player) {
        return kMEngineBadHandle;
    }
    // A URL without its terminator inside the record would be cut: refuse it.
    if (strnlen(params->url, kMPlayerUrlSize) == kMPlayerUrlSize) {
        return kMEngineBadArgument;
    }
    const int32_t result = handle->player->Open(*params);
    // A failed Open keeps the earlier state. For example, opening again while running returns 5
    // and leaves state 3.
    if (result == kMEngineOk) {
        handle->state = kMEngineConfigured;
    }
    return result;
}

int32_t MPlayerStart(MEngineHandle* handle)
{
    // MPlayerStop leaves state 4, so a stopped player needs a successful MPlayerOpen before it can
    // start again.
    if (!handle || !handle->player || handle->state != kMEngineConfigured) {
        return kMEngineBadHandle;
    }
    const int32_t result = handle->player->Start();
    handle->state = kMEngineRunning; // also after a failed start: a second start is refused
    return result;
}

int32_t MPlayerStop(MEngineHandle* handle)
{
    if (!handle || !handle->player) {
        return kMEngineBadHandle;
    }
    handle->player->Stop();
    handle->state = kMEngineStopped;
    return kMEngineOk;
}

int32_t MPlayerDestroy(MEngineHandle* handle)
{
    if (!handle) {
        return kMEngineBadHandle;
    }
    ReleaseHandle(handle);
    return kMEngineOk;
}

// ---- Publisher ----------------------------------------------------------------------------

MEngineHandle* MPublisherCreate(MEngineEventCallback callback, void* user, void* user2)
{
    IEngineFactory* factory = g_factory.load();
    MEngineHandle* handle = factory ? AllocateHandle() : nullptr;
    if (!handle) {
        return nullptr;
    }
    handle->callback = callback;
    handle->user = user;
    handle->user2 = user2;
    handle->camera = factory->CreateCamera();
    handle->encoder = factory->CreateEncoder(handle);
    handle->sender = factory->CreateSender(handle);
    handle->state = kMEngineCreated;
    if (!handle->camera || !handle->encoder) {
        ReleaseHandle(handle);
        return nullptr;
    }
    return handle;
}

int32_t MPublisherConfigure(MEngineHandle* handle, const MPublisherConfig* config)
{
    if (!handle || !config || !HasPublisher(handle)) {
        return kMEngineBadHandle;
    }
    // The push URL must fit the handle's field with its terminator; a longer one is refused
    // before anything is configured.
    if (!config->url || strnlen(config->url, kMPublisherUrlSize) == kMPublisherUrlSize) {
        return kMEngineBadArgument;
    }
    // Both format records are locals that end with this call, so the encoder and sender must not
    // keep the pointers.
    MAudioFormat audio = {kMCodecAAC, 0, config->channels, 16, 0, config->sampleRate, config->audioBitRate, 0};
    handle->encoder->SetAudioInputParam(config->audioInputParam);
    handle->encoder->SetAudioFormat(&audio);
    handle->sender->SetAudioFormat(&audio);
    MVideoFormat video = {kMCodecH264,          0, config->encodeWidth, config->encodeHeight, config->frameRate,
                          config->videoBitRate, 0};
    handle->encoder->SetVideoFormat(&video);
    // SetVideoFormat takes a non-const record, so the sender sees it with whatever changes the
    // encoder made. Keep this order.
    handle->sender->SetVideoFormat(&video);
    const int32_t prepared = handle->encoder->Prepare();
    // On failure the camera, the stored URL and the binding are untouched, but the new formats
    // have already been handed over.
    if (prepared != kMEngineOk) {
        return prepared;
    }
    handle->camera->Configure(config->cameraParam);
    // The cast only fits SetParam's untyped argument. The camera receives the caller's own record,
    // including its url pointer, and not a copy.
    handle->camera->SetParam(kMParamPublisherConfig, const_cast<MPublisherConfig*>(config));
    // The handle keeps its own copy because MPublisherStart connects later. The extra byte carries
    // the terminator: a URL of 255 characters copies 256 bytes and fills the field exactly.
    std::memcpy(handle->url, config->url, strnlen(config->url, kMPublisherUrlSize) + 1);
    handle->encoder->Bind(handle->camera, handle->sender);
    handle->state = kMEngineConfigured;
    return kMEngineOk;
}

int32_t MPublisherStartCapture(MEngineHandle* handle)
{
    // HasPublisher comes first because it also rejects a null handle before the state is read.
    if (!HasPublisher(handle) || handle->state != kMEngineConfigured) {
        return kMEngineBadHandle;
    }
    const int32_t result = handle->camera->Start();
    // The state moves on even when the camera fails, so a second call is refused until the
    // publisher is configured again. MPublisherStart does not look at the state and can still
    // follow.
    handle->state = kMEngineRunning;
    return result;
}

int32_t MPublisherStart(MEngineHandle* handle)
{
    if (!HasPublisher(handle)) {
        return kMEngineBadHandle;
    }
    // Connecting comes first so that a refused connection returns before the camera or encode
    // thread is started.
    if (handle->sender->Connect(handle->url) != kMEngineOk) {
        return kMEngineConnectFailed;
    }
    // Repeats the binding from MPublisherConfigure because MPublisherStop removes it. This lets a
    // stopped publisher start again without being configured anew.
    handle->encoder->Bind(handle->camera, handle->sender);
    handle->camera->Start();
    // Only this result is reported; the camera's is dropped. If it is an error, the connection and
    // camera have already been started, and MPublisherStop is the call that winds them down.
    const int32_t result = handle->encoder->Start();
    handle->state = kMEngineRunning;
    return result;
}

int32_t MPublisherStop(MEngineHandle* handle)
{
    if (!HasPublisher(handle)) {
        return kMEngineBadHandle;
    }
    // Stages are told to stop in the order the data flows, camera, encoder, sender, so the
    // connection is closed after the stages that feed it. The binding goes last.
    handle->camera->StopDevice();
    handle->encoder->Stop();
    const int32_t result = handle->sender->Disconnect();
    handle->encoder->Bind(nullptr, nullptr);
    handle->state = kMEngineStopped;
    return result;
}

int32_t MPublisherDestroy(MEngineHandle* handle)
{
    if (!handle) {
        return kMEngineBadHandle;
    }
    ReleaseHandle(handle);
    return kMEngineOk;
}

int32_t MPublisherSetCameraParam(MEngineHandle* handle, uint32_t id, void* value)
{
    if (!handle || !handle->camera) {
        return kMEngineOk;
    }
    // The type behind value depends on id, for example an int32_t for kMParamCameraRotation.
    // Nothing is checked here, so the caller must match the two.
    return handle->camera->SetParam(id, value);
}

int32_t MPublisherSetMute(MEngineHandle* handle, int32_t flag)
{
    if (!handle || !handle->encoder) {
        return kMEngineBadHandle;
    }
    handle->encoder->SetMute(flag);
    return kMEngineOk;
}

// ---- Events -------------------------------------------------------------------------------

int32_t MEngineNotify(MEngineHandle* handle, int32_t code, void* object, int32_t argument)
{
    if (!handle) {
        return kMEngineBadHandle;
    }
    if (code == kMEngineEventStreaming && handle->sender) {
        void* connection = handle->sender->Connection();
        // Comparing addresses keeps out events from another connection. The null test matters
        // because a disconnected sender returns null, which would equal an event raised with a
        // null object.
        if (connection && connection == object) {
            handle->sender->OnConnected();
        }
    }
    // Runs on the thread that raised the event, after OnConnected has returned.
    if (handle->callback) {
        handle->callback(code, object, argument, handle->user, handle->user2);
    }
    return kMEngineOk;
}
