// A sound file decoded whole into 16-bit samples (libavformat, libavcodec, libswresample): the
// voice messages' WAV files and the audio of talk posts' MP4 files. Any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

struct DecodedSound {
    bool ok = false; // the file holds sound we could decode
    int sampleRate = 0;
    int channels = 0;            // 1 or 2; more are mixed down to 2
    std::vector<int16_t> pcm;    // interleaved
    qint64 decodeErrorAtMs = -1; // where decoding broke off, after the sound before it; -1: never

    double duration() const { return ok && sampleRate > 0 ? double(pcm.size()) / channels / sampleRate : 0; }
};

// At most `maxSeconds` of sound are decoded (the rest is not played).
DecodedSound decodeSoundFile(const QString& path, int maxSeconds = 30 * 60);

// Decodes `path` ahead of its playing (any thread; callers use the global queue, where the file was
// just fetched), so that a player made for it on the main thread takes the samples as they are
// instead of decoding the whole file there. A few recent sounds are kept, each matched by its
// path, size and modification time; sounds longer than a voice message are not kept.
void decodeSoundFileAhead(const QString& path);
// The sound decoded ahead for `path` while the file is unchanged; else an empty sound (not ok).
DecodedSound soundDecodedAhead(const QString& path);

// Hands the sound of `path` to `done` on the main thread, on a later turn of the main loop, unless
// `context` has gone by then: the sound decoded ahead when there is one, else the end of a decoding
// of the file already running on the global queue (ahead or for another player), else one started
// there now. The sound handed over is never null (an empty one, not ok, when decoding failed).
// Main thread only.
using DecodedSoundHandler = std::function<void(std::shared_ptr<const DecodedSound>)>;
void decodeSoundFileLater(const QString& path, QObject* context, DecodedSoundHandler done);

// Tests: runs on the decoding thread just before each file is decoded ahead or later (nullptr: no
// longer), so a test can hold a decoding while it checks what happens meanwhile.
void setSoundDecodingHookForTesting(std::function<void(const QString& path)> hook);
