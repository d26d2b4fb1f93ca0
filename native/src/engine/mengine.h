// The live media engine's flat interface for the screens: one opaque handle per player or
// publisher, plain records in, status codes out, and events through one callback.
// No Qt. Include as "native/src/engine/mengine.h".
//
// Operations are called from the application's main thread. Events arrive on engine threads
// (RTMP loop, camera worker, player thread): a callback must not block and hops to the main
// thread for any user-interface work.
#pragma once

#include <cstdint>

struct MEngineHandle; // engine-side record; see mengineobjects.h

// ---- Status codes -------------------------------------------------------------------------

enum : int32_t {
    kMEngineOk = 0,
    kMEngineBadHandle = 1, // bad handle or wrong state
    kMEngineBadArgument = 2,
    kMEngineNoMemory = 3,
    kMEngineUnknownParam = 4,
    kMEngineNotReady = 5,       // not ready, no data, or already open
    kMEngineConnectFailed = 10, // publisher: the push connection could not be started
};

// ---- States -------------------------------------------------------------------------------

enum MEngineState : int32_t {
    kMEngineCreated = 1,
    kMEngineConfigured = 2, // publisher configured, or player opened
    kMEngineRunning = 3,
    kMEngineStopped = 4,
};

// ---- Events -------------------------------------------------------------------------------

enum : int32_t {
    kMEngineEventConnectionFailed = 1, // cannot connect, failed, closed by the server, stream ended
    kMEngineEventStreaming = 2,        // playing or publishing (publisher: header already sent)
    kMEngineEventVideoDropping = 3,    // every 12th video frame dropped for socket backlog
    kMEngineEventSoundDropped = 4,     // microphone sound dropped 11 or more times
    kMEngineEventVideoResumed = 5,     // a frame went out again after a backlog
    kMEngineEventBuffering = 1154,     // player starved of video; the object slot carries the level
    kMEngineEventPlaybackStarted = 1155,
};

// Receives every engine event: code, the raising object (the RTMP connection for codes 1 and 2;
// the buffering level as an integer for 1154), an argument, and the handle's two user values.
// The result is ignored.
typedef int32_t (*MEngineEventCallback)(int32_t code, void* object, int32_t argument, void* user, void* user2);

// ---- Parameter ids and codec codes --------------------------------------------------------

enum : uint32_t {
    kMParamVideoFormat = 0x11000001,
    kMParamAudioFormat = 0x11000004,
    kMParamPublisherConfig = 0x10000001, // camera: the whole MPublisherConfig
    kMParamCameraRotation = 0x80003001,  // camera: int32_t quarter turns 0..3; another value (or none) the next turn
    kMParamCameraMirror = 0x80003002,    // camera: int32_t, non-zero mirrors (none: off)
    kMParamCameraCodecWord = 0x80003003, // camera: uint32_t kept for the device (none: 0)
    kMParamCameraDropQueue = 0x80003004, // camera: the pictures waiting are dropped (no value)
    kMParamCameraPicture = 0x80003005,   // camera: one MCameraFrame
};

// Four characters packed big-endian.
enum : uint32_t {
    kMCodecAAC = 0x61616320,  // "aac "
    kMCodecPCM = 0x70636D20,  // "pcm "
    kMCodecH264 = 0x32363420, // "264 "
};

// ---- Records ------------------------------------------------------------------------------

inline constexpr int kMPlayerUrlSize = 512;    // a play URL holds at most 511 characters
inline constexpr int kMPublisherUrlSize = 256; // a push URL holds at most 255 characters

struct MPlayerOpenParams {
    void* view;                       // the platform view to draw into
    int32_t left, top, right, bottom; // drawing rectangle inside the view
    int32_t renderMode;               // 0 default scaling filter, 1 the alternative filter
    char url[kMPlayerUrlSize];        // NUL-terminated
};

struct MPublisherConfig {
    int32_t captureWidth;  // kept with the record, not read by the engine
    int32_t captureHeight; // as above
    int32_t encodeWidth;
    int32_t encodeHeight;
    int32_t frameRate;
    int32_t videoBitRate;    // bit/s
    int32_t audioInputParam; // handed to the microphone capture
    int32_t cameraParam;     // handed to the camera source's Configure
    int32_t sampleRate;      // Hz
    int32_t channels;
    int32_t audioBitRate; // bit/s
    const char* url;      // NUL-terminated push URL
};

struct MCameraFrame {
    int32_t format;  // 0
    uint8_t* pixels; // NV12: luma plane followed by the interleaved chroma plane
    int32_t reserved;
    int32_t width;
    int32_t height;
};

struct MAudioFormat {
    uint32_t codec;
    int32_t reserved0;
    int32_t channels;
    int32_t bitsPerSample;
    int32_t reserved1;
    int32_t sampleRate;  // Hz
    int32_t bitRate;     // bit/s
    int32_t headerBytes; // bytes before the first coded frame
};

struct MVideoFormat {
    uint32_t codec;
    int32_t reserved0;
    int32_t width;
    int32_t height;
    int32_t frameRate;
    int32_t bitRate; // bit/s
    int32_t reserved1;
};

// ---- Player -------------------------------------------------------------------------------

// A player handle; null only when memory runs out (or no engine objects are installed). The
// callback gets `user` and `user2` with every event, as a publisher's does.
MEngineHandle* MPlayerCreate(MEngineEventCallback callback, void* user = nullptr, void* user2 = nullptr);
// 1 for a null handle or params or a handle without a player; 2 when the URL does not fit its
// 512 characters (it is refused, never cut); otherwise the player's Open result (5 when already
// open). State 2 on success.
int32_t MPlayerOpen(MEngineHandle* handle, const MPlayerOpenParams* params);
// 1 unless opened (state 2); otherwise the player's Start result. The state becomes 3 either way.
int32_t MPlayerStart(MEngineHandle* handle);
// 1 without a player; otherwise stops it, state 4, and 0 whatever the player said.
int32_t MPlayerStop(MEngineHandle* handle);
// 1 on a null handle; otherwise closes and deletes everything and frees the handle.
int32_t MPlayerDestroy(MEngineHandle* handle);

// ---- Publisher ----------------------------------------------------------------------------

MEngineHandle* MPublisherCreate(MEngineEventCallback callback, void* user, void* user2);
// 1 for a null handle or config or missing objects; 2 for a missing push URL or one of 256 or
// more characters (refused, nothing changes); the encode thread's Prepare error as is (state
// stays 1); else 0 and state 2.
int32_t MPublisherConfigure(MEngineHandle* handle, const MPublisherConfig* config);
// 1 unless configured (state 2); else the camera's Start result and state 3.
int32_t MPublisherStartCapture(MEngineHandle* handle);
// 1 for a null handle or missing objects; 10 when the push connection cannot be started (state
// unchanged); else the encode thread's Start result and state 3.
int32_t MPublisherStart(MEngineHandle* handle);
// 1 for a null handle or missing objects; else the sender's close result and state 4.
int32_t MPublisherStop(MEngineHandle* handle);
int32_t MPublisherDestroy(MEngineHandle* handle);
// 0 for a null handle or one without a camera; else the camera's SetParam result.
int32_t MPublisherSetCameraParam(MEngineHandle* handle, uint32_t id, void* value);
// 1 for a null handle or one without an encode thread (a player); else stores the flag and 0.
// Nothing in the engine reads the flag: the published sound is unchanged.
int32_t MPublisherSetMute(MEngineHandle* handle, int32_t flag);

// ---- Events -------------------------------------------------------------------------------

// The one door through which engine objects report. 1 on a null handle, else 0. Code 2 from
// the publisher's own connection first makes the sender send the stream header.
int32_t MEngineNotify(MEngineHandle* handle, int32_t code, void* object, int32_t argument);
