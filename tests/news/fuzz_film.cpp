// A picked film is anyone's file: the composer reads its first picture and its length, and the
// export re-encodes it (pictures fitted and encoded, sound resampled and encoded, an MP4 written).
// Every input goes through all three as a file, as the composer hands it on; an export that does
// not complete leaves no file behind.
#include "platform/mediaexport/asset_export_session.h"
#include "platform/movie/media_export.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// The export's medium box and rates, with x264's quickest settings: the same paths of ours, more
// inputs a second.
const AssetExportSession::Preset kQuick{QSize(480, 360), 23, 1'000'000, 64'000, "ultrafast", "baseline"};

QString scratchFolder()
{
    QByteArray pattern = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    pattern += "/fuzz_film.XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return QString::fromLocal8Bit(pattern);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Damaged films make libav say so on every packet.
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = scratchFolder();
    const QString film = folder + QStringLiteral("/film");
    const QString out = folder + QStringLiteral("/out.mp4");
    {
        QFile file(film);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    MediaExport::firstFrame(film);
    MediaExport::duration(film);
    AssetExportSession session(film, out, kQuick);
    if (session.exportSynchronously() == AssetExportSession::Status::Completed) {
        MediaExport::firstFrame(out);
        QFile::remove(out);
    } else if (QFile::exists(out)) {
        std::abort();
    }
    return 0;
}
