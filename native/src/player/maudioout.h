// The output layer under CMV2PlatAudioOutput: one record per output with its own thread that
// hands buffers to the platform's sound device whenever the device has room for one, filling
// them through the caller's callback.
#pragma once

#include <cstdint>

class IAudioDevice;

struct MAudioOutSpec {
    int32_t channels;
    int32_t bitsPerSample; // 8 or 16 (codes 1 and 2)
    int32_t sampleRate;    // Hz, or a rate code 1, 2, 4 ... 512
};

// Fills `buffer` (capacity bytes) and returns the bytes to play; 0 or less plays nothing.
typedef int32_t (*MAudioOutFill)(void* user, uint8_t* buffer, int32_t capacity);

struct MAudioOutRecord;

enum : int32_t { kMAudioOutPauseFailed = 0x6005 };

// Null for an unsupported rate or bit depth, a device that refuses the format, or no memory.
// The device becomes the record's.
MAudioOutRecord* MAudioOutInitialize(const MAudioOutSpec* spec, int32_t bufferBytes, MAudioOutFill fill, void* user,
                                     IAudioDevice* device);
int32_t MAudioOutStart(MAudioOutRecord* record);
int32_t MAudioOutPause(MAudioOutRecord* record);
// Stops this output only; it can be started again.
int32_t MAudioOutStop(MAudioOutRecord* record);
int32_t MAudioOutSetVolume(MAudioOutRecord* record, int32_t percent);
int32_t MAudioOutGetVolume(MAudioOutRecord* record, int32_t* percent);
// Ends the record's thread and frees it with its device.
int32_t MAudioOutUninitialize(MAudioOutRecord* record);
// Bytes handed to the device since the last start (for tests and statistics).
int64_t MAudioOutPlayedBytes(MAudioOutRecord* record);
// What the device still held to play when the fill now running was asked for (on the record's
// thread, from the fill callback), in bytes.
int32_t MAudioOutQueuedBytes(MAudioOutRecord* record);
