// What a publisher captures on Qt: the camera through Qt Multimedia, its pictures turned into
// the NV12 the publisher's camera source takes, and the microphone through a QAudioSource. Where
// the machine has no camera or microphone (and in tests), the generated picture with its frame
// number and the generated tone stand in.
#pragma once

#include "native/src/engine/mengine.h"
#include "native/src/publisher/mmicrophone.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCamera;
class QMediaCaptureSession;
class QThread;
class QVideoFrame;
class QVideoSink;
class Timer;

// An NV12 picture: the luma plane followed by the interleaved chroma plane, no padding.
struct Nv12Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Turns a camera frame into NV12 (even size; odd edges are cut). NV12 frames are copied row by
// row, any other format goes through Qt's RGB rendering. False for a frame that cannot be read.
bool ConvertToNv12(const QVideoFrame& frame, Nv12Picture* out);

// Hands camera pictures to `sink`: from the system's default camera when there is one and
// `useDevices` holds, else the generated picture (480 x 640, as the screens hand them in) on a
// platform timer at the frame rate. Pictures arrive on the main thread or on the camera's.
class CameraFeed : public QObject {
public:
    using Sink = std::function<void(const MCameraFrame&)>;

    explicit CameraFeed(Sink sink, bool useDevices = true, QObject* parent = nullptr);
    ~CameraFeed() override;

    // Main thread. True once pictures are on their way.
    bool start(int32_t framesPerSecond);
    void stop();
    bool usesCamera() const { return camera_ != nullptr; }

    // A sink that hands every picture to a publisher handle.
    static Sink publisherSink(MEngineHandle* handle);

private:
    void deliver(const Nv12Picture& picture);

    Sink sink_;
    bool useDevices_;
    QCamera* camera_ = nullptr;
    QMediaCaptureSession* session_ = nullptr;
    QVideoSink* videoSink_ = nullptr;
    std::unique_ptr<Timer> timer_;
    Nv12Picture generated_;
    uint32_t frameNumber_ = 0;
};

// True when the system has a sound input.
bool HasMicrophone();

// The system's default sound input as the publisher's microphone: a QAudioSource on a thread of
// its own hands 16-bit PCM to the sink; the tone when the input cannot take the format.
class QtMicrophone : public IMicrophone {
public:
    QtMicrophone();
    ~QtMicrophone() override;
    bool Start(IMicrophoneSink* sink, int32_t sampleRate, int32_t channels) override;
    void Stop() override;

    class Capture;

private:
    std::unique_ptr<QThread> thread_;
    Capture* capture_ = nullptr; // lives on thread_
    std::unique_ptr<IMicrophone> tone_;
};

// The publisher's microphone: the system's sound input when there is one, else the tone.
std::unique_ptr<IMicrophone> CreateChosenMicrophone();
