#include "devserver/state/write_ahead_log.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>

namespace luvo::devserver {

namespace {

constexpr qint64 kHeaderBytes = 32;
constexpr qint64 kFrameHeaderBytes = 24;
constexpr quint32 kMagic = 0x377f0682; // the lowest bit set (0x377f0683): big-endian checksum words
constexpr quint32 kFormat = 3007000;

quint32 bigEndian32(const uchar* at)
{
    return quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | quint32(at[3]);
}

quint32 littleEndian32(const uchar* at)
{
    return quint32(at[3]) << 24 | quint32(at[2]) << 16 | quint32(at[1]) << 8 | quint32(at[0]);
}

// The log's running checksum: two 32-bit sums carried from the header through every frame.
struct Checksum {
    bool bigEndianWords = false;
    quint32 s0 = 0;
    quint32 s1 = 0;

    // Adds `bytes` (a multiple of 8) as pairs of words.
    void add(const uchar* bytes, qint64 size)
    {
        for (qint64 at = 0; at + 8 <= size; at += 8) {
            const quint32 x0 = bigEndianWords ? bigEndian32(bytes + at) : littleEndian32(bytes + at);
            const quint32 x1 = bigEndianWords ? bigEndian32(bytes + at + 4) : littleEndian32(bytes + at + 4);
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
    }
    bool matches(const uchar* stored) const { return bigEndian32(stored) == s0 && bigEndian32(stored + 4) == s1; }
};

} // namespace

WriteAheadLogReading readWriteAheadLog(const QString& path)
{
    WriteAheadLogReading reading;
    QFile log(path);
    if (!log.exists() || log.size() == 0)
        return reading;
    const auto damaged = [&path, &reading](const QString& why) {
        reading.damage =
            QStringLiteral("the write-ahead log %1 is damaged: %2").arg(QFileInfo(path).absoluteFilePath(), why);
        return reading;
    };
    if (!log.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("it cannot be read (%1)").arg(log.errorString()));
    const qint64 size = log.size();
    // A header cut short holds no frame yet: nothing was committed to it.
    if (size < kHeaderBytes)
        return reading;
    std::array<uchar, kHeaderBytes> header{};
    if (log.read(reinterpret_cast<char*>(header.data()), kHeaderBytes) != kHeaderBytes)
        return damaged(QStringLiteral("its header cannot be read"));
    const quint32 magic = bigEndian32(header.data());
    const quint32 pageSize = bigEndian32(header.data() + 8);
    Checksum sum;
    sum.bigEndianWords = (magic & 1) != 0;
    sum.add(header.data(), 24);
    const bool headerReads = (magic & ~quint32(1)) == kMagic && bigEndian32(header.data() + 4) == kFormat &&
                             pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0 &&
                             sum.matches(header.data() + 24);
    // Without its header SQLite reads none of the frames after it. SQLite writes and syncs the header
    // before the first frame of a generation (the log is cut to nothing when folded), so the header
    // of frames that reached the disk reached it first: a power loss tears a header only where no
    // frame follows it yet. With a commit after it, the header was damaged later, and the commit,
    // acknowledged, would be lost. Frames that close no transaction are a write that never
    // committed, as at the log's end.
    if (!headerReads) {
        const bool pageSizeReads = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
        qint64 commits = 0;
        std::array<char, kFrameHeaderBytes> next{};
        for (qint64 at = kHeaderBytes; pageSizeReads && at + kFrameHeaderBytes <= size;
             at += kFrameHeaderBytes + pageSize) {
            if (!log.seek(at) || log.read(next.data(), kFrameHeaderBytes) != kFrameHeaderBytes)
                break;
            // A frame the disk never wrote reads as zeros.
            const QByteArray salt(next.data() + 8, 8);
            if (bigEndian32(reinterpret_cast<const uchar*>(next.data()) + 4) != 0 && salt.count('\0') != 8)
                ++commits;
        }
        // An unreadable page size leaves the frames unfound: any byte after the header is damage.
        if (commits > 0)
            return damaged(QStringLiteral("its header does not read, and %1 commits follow it").arg(commits));
        if (size > kHeaderBytes && !pageSizeReads)
            return damaged(
                QStringLiteral("its header does not read, and %1 bytes of frames follow it").arg(size - kHeaderBytes));
        return reading;
    }

    const qint64 frameBytes = kFrameHeaderBytes + pageSize;
    const qint64 frames = (size - kHeaderBytes) / frameBytes; // a last frame cut short is an unfinished write
    QByteArray frame(frameBytes, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uchar*>(frame.data());
    const auto sameGeneration = [&] { return std::equal(bytes + 8, bytes + 16, header.data() + 16); };
    const auto closesCommit = [&] { return sameGeneration() && bigEndian32(bytes + 4) != 0; };
    qint64 index = 0;
    QString why;
    for (; index < frames; ++index) {
        if (log.read(frame.data(), frameBytes) != frameBytes)
            return damaged(QStringLiteral("frame %1 cannot be read").arg(index + 1));
        if (!sameGeneration()) {
            why = QStringLiteral("its salt is not the log's");
            break;
        }
        Checksum next = sum;
        next.add(bytes, 8);
        next.add(bytes + kFrameHeaderBytes, pageSize);
        if (!next.matches(bytes + 16)) {
            why = QStringLiteral("its checksum does not match");
            break;
        }
        if (bigEndian32(bytes) == 0) {
            why = QStringLiteral("it names page 0");
            break;
        }
        if (bigEndian32(bytes + 4) != 0)
            ++reading.commits;
        sum = next;
    }
    if (index == frames)
        return reading;
    // The log ends here for SQLite. The commit in flight ends at the first commit frame of this
    // generation from here on (this one, when it reads as one); frames of an older generation may
    // follow (the log was restarted over them). A commit of this generation after that one is lost.
    const qint64 bad = index;
    bool inFlight = !closesCommit();
    qint64 later = 0;
    for (++index; index < frames; ++index) {
        if (log.read(frame.data(), frameBytes) != frameBytes)
            break;
        if (!closesCommit())
            continue;
        if (inFlight)
            inFlight = false;
        else
            ++later;
    }
    if (later == 0)
        return reading;
    return damaged(QStringLiteral("frame %1 of %2 does not read (%3) while %4 later commits of its generation follow")
                       .arg(bad + 1)
                       .arg(frames)
                       .arg(why)
                       .arg(later));
}

} // namespace luvo::devserver
