#include "tests/voice/voice_test_support.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>

namespace voicetest {

std::vector<std::int16_t> tone(double seconds, double hz, double amplitude)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 8000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000)));
    return samples;
}

namespace {

void append16(QByteArray& out, int value)
{
    const auto v = qToLittleEndian(static_cast<quint16>(value));
    out.append(reinterpret_cast<const char*>(&v), 2);
}

void append32(QByteArray& out, qint64 value)
{
    const auto v = qToLittleEndian(static_cast<quint32>(value));
    out.append(reinterpret_cast<const char*>(&v), 4);
}

} // namespace

QByteArray chunk(const char* id, const QByteArray& body, qint64 declaredSize)
{
    QByteArray out(id, 4);
    append32(out, declaredSize >= 0 ? declaredSize : body.size());
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray wavFile(const std::vector<std::int16_t>& mono, const WavLayout& layout)
{
    QByteArray data;
    for (const std::int16_t sample : mono) {
        for (int c = 0; c < layout.channels; ++c) {
            if (layout.bits == 8)
                data += static_cast<char>((sample >> 8) + 128);
            else
                append16(data, sample);
        }
    }
    const int blockAlign = layout.channels * layout.bits / 8;
    QByteArray fmt;
    append16(fmt, layout.formatTag);
    append16(fmt, layout.channels);
    append32(fmt, 8000);
    append32(fmt, 8000 * blockAlign);
    append16(fmt, blockAlign);
    append16(fmt, layout.bits);
    if (layout.fmtSize >= 18)
        append16(fmt, layout.fmtSize - 18);
    if (layout.fmtSize == 20)
        append16(fmt, 0);
    if (layout.fmtSize == 40) {
        append16(fmt, layout.bits); // valid bits
        append32(fmt, 4);           // front centre
        // The PCM sub-format GUID 00000001-0000-0010-8000-00aa00389b71.
        fmt += QByteArray::fromHex("0100000000001000800000aa00389b71");
    }
    QByteArray body = "WAVE" + chunk("fmt ", fmt) + layout.before + chunk("data", data, layout.dataSize);
    QByteArray out("RIFF");
    append32(out, body.size());
    return out + body;
}

std::vector<std::int16_t> wavSamples(const QByteArray& wav)
{
    std::vector<std::int16_t> samples;
    const qsizetype at = wav.indexOf("data", 12);
    if (at < 0)
        return samples;
    for (qsizetype i = at + 8; i + 1 < wav.size(); i += 2)
        samples.push_back(qFromLittleEndian<qint16>(wav.constData() + i));
    return samples;
}

double rmsDb(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (const std::int16_t s : samples)
        sum += double(s) * s;
    return 10 * std::log10(sum / std::max<std::size_t>(1, samples.size()) + 1e-9);
}

double frequency(const std::vector<std::int16_t>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (samples.size() / 8000.0);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

MainThreadGap::MainThreadGap() : last_(sample()), ticks_(kTickMs, true, nullptr, [this] { tick(); })
{}

MainThreadGap::Sample MainThreadGap::sample()
{
    Sample now;
    now.wallNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // "time on a processor, time waiting for one, slices", in nanoseconds.
    std::ifstream stats("/proc/thread-self/schedstat");
    std::int64_t running = 0;
    stats >> running >> now.queuedNs;
    return now;
}

void MainThreadGap::tick()
{
    const Sample now = sample();
    longestNs_ = std::max(longestNs_, (now.wallNs - last_.wallNs) - (now.queuedNs - last_.queuedNs));
    last_ = now;
}

} // namespace voicetest
