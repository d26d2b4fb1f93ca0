// What the handle layer needs of the engine objects behind a handle, the handle record itself,
// and the factory that makes the objects. The player, camera source, encode thread and RTMP
// sender implement these interfaces; tests give doubles.
#pragma once

#include "native/src/engine/mengine.h"

#include <cstdint>

// The player: pulls one RTMP stream and shows it. Raises 1154 and 1155 through its handle.
class IPlayer {
public:
    virtual ~IPlayer() = default;
    // Copies view, rectangle, render mode and URL into its open record and opens the source.
    // 0; 5 when already open; or the source's error.
    virtual int32_t Open(const MPlayerOpenParams& params) = 0;
    virtual int32_t Start() = 0; // 0, or the player's error (1027: the connection cannot start)
    virtual int32_t Stop() = 0;
    virtual int32_t Close() = 0;
};

// The camera source: takes the screen's pictures and hands them to the encode thread.
class ICameraSource {
public:
    virtual ~ICameraSource() = default;
    virtual int32_t Configure(int32_t cameraParam) = 0;
    virtual int32_t SetParam(uint32_t id, void* value) = 0;
    virtual int32_t Start() = 0;      // begins to accept pictures
    virtual int32_t StopDevice() = 0; // stops the capture device
};

// The RTMP sender: one publishing connection to the push URL.
class IRtmpSender {
public:
    virtual ~IRtmpSender() = default; // closes its connection
    virtual int32_t SetAudioFormat(const MAudioFormat* format) = 0;
    virtual int32_t SetVideoFormat(MVideoFormat* format) = 0;
    // 0 started (also when already connected: event 2 is raised again); 2 null URL; 3 out of
    // memory; 1024 the URL or connection was refused.
    virtual int32_t Connect(const char* url) = 0;
    virtual int32_t Disconnect() = 0;
    // The object the sender's connection raises its events with; null while disconnected.
    virtual void* Connection() const = 0;
    // Sends the stream header; called on the connection's loop thread for its event 2.
    virtual void OnConnected() = 0;
};

// The encode thread: microphone capture and the encoders, fed by the camera, feeding the sender.
class IEncodeThread {
public:
    virtual ~IEncodeThread() = default;
    virtual void SetAudioInputParam(int32_t value) = 0;
    virtual int32_t SetAudioFormat(const MAudioFormat* format) = 0;
    virtual int32_t SetVideoFormat(MVideoFormat* format) = 0;
    virtual int32_t Prepare() = 0;
    virtual void Bind(ICameraSource* camera, IRtmpSender* sender) = 0; // nulls unbind
    virtual int32_t Start() = 0;                                       // 0, or 4098 when its thread cannot be created
    virtual int32_t Stop() = 0;
    virtual void SetMute(int32_t flag) = 0;
};

// One record per handle, zero-filled at creation (platform heap). A player handle has `player`;
// a publisher handle has camera, encoder and sender.
struct MEngineHandle {
    ICameraSource* camera;
    IEncodeThread* encoder;
    IRtmpSender* sender;
    int32_t state; // MEngineState
    void* user;
    void* user2;
    char url[kMPublisherUrlSize]; // publisher's push URL
    IPlayer* player;
    MEngineEventCallback callback;
};

// Makes the engine objects for new handles. Objects made for a handle report through it.
class IEngineFactory {
public:
    virtual ~IEngineFactory() = default;
    virtual IPlayer* CreatePlayer(MEngineHandle* handle) = 0;
    virtual ICameraSource* CreateCamera() = 0;
    virtual IEncodeThread* CreateEncoder(MEngineHandle* handle) = 0;
    virtual IRtmpSender* CreateSender(MEngineHandle* handle) = 0;
};

// Installs the factory MPlayerCreate and MPublisherCreate use and returns the previous one.
// Without a factory no handle can be created. Set it before creating handles (start-up, tests).
IEngineFactory* MEngineSetFactory(IEngineFactory* factory);

// MEngineNotify with the handle untyped, as the RTMP client's notify function takes it.
inline int32_t MEngineNotifyTarget(void* handle, int32_t code, void* object, int32_t argument)
{
    return MEngineNotify(static_cast<MEngineHandle*>(handle), code, object, argument);
}
