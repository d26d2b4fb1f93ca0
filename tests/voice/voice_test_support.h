// Sound fixtures for the voice tests: tones, WAV files laid out as other writers lay them out,
// the samples of a WAV file, the peer programs (ffmpeg, ffprobe, sox), and how long the main thread
// stays away from its event loop (real time).
#pragma once

#include "platform/clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace voicetest {

// A sine of `hz` at `amplitude`, 8 kHz, `seconds` long.
std::vector<std::int16_t> tone(double seconds, double hz = 1000, double amplitude = 8000);

// How a WAV file is laid out.
struct WavLayout {
    int formatTag = 1; // 1 PCM; 0xFFFE extensible (with `fmtSize` 40)
    int fmtSize = 16;  // 16, 18, 20 or 40
    int channels = 1;
    int bits = 16;
    QByteArray before;    // whole chunks between "fmt " and "data"
    qint64 dataSize = -1; // the "data" size written; -1: the true size
};
// Mono samples written in `layout` (a stereo file holds each sample twice, 8-bit files the top byte).
QByteArray wavFile(const std::vector<std::int16_t>& mono, const WavLayout& layout = {});
// A chunk as it appears in a RIFF file: id, size, bytes, a pad byte after an odd size.
QByteArray chunk(const char* id, const QByteArray& body, qint64 declaredSize = -1);

// The 16-bit samples after the 44- or 48-byte header our files and the peers' have (the "data" chunk).
std::vector<std::int16_t> wavSamples(const QByteArray& wav);
double rmsDb(const std::vector<std::int16_t>& samples);
// Frequency from the zero crossings.
double frequency(const std::vector<std::int16_t>& samples);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// Runs a program to its end; its standard output, or a null array when it failed.
QByteArray run(const QString& program, const QStringList& arguments);

// The longest time the main thread stayed away from its event loop while this lives, from the
// ticks of a 10 ms timer (real time). The time the thread sat ready but waiting for a processor
// (other processes' load, from its scheduler statistics) is left out, so a busy machine does not
// lengthen it. Main thread only.
class MainThreadGap {
public:
    static constexpr qint64 kTickMs = 10;

    MainThreadGap();
    double longestMs() const { return longestNs_ / 1e6; }

private:
    struct Sample {
        std::int64_t wallNs = 0;
        std::int64_t queuedNs = 0;
    };
    static Sample sample();
    void tick();

    Sample last_;
    std::int64_t longestNs_ = 0;
    Timer ticks_;
};

} // namespace voicetest
