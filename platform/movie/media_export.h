// Films as the phone's media library hands them on: a copy into an MPEG-4 file for the network
// (the streams as they are, the index before the media data so a player can start while the
// file still arrives), the first picture turned upright by the rotation the film asks for, and
// the film's length. Each call blocks: run it off the main thread.
//
//   QString error;
//   if (MediaExport::exportMp4(picked, cachesFile, &error)) ...
//   QImage cover = MediaExport::firstFrame(cachesFile);
//   QImage tile = MediaExport::firstFrame(picked, QSize(160, 160)); // covers a 160-pixel tile
#pragma once

#include "platform/filmreader/film_reader.h"

#include <QImage>
#include <QString>

class MediaExport {
public:
    // The largest picture taken from a film (a bigger one is refused as damaged).
    static constexpr int kMaxPictureSide = FilmReader::kMaxPictureSide;

    // Copies the video and audio streams of `source` into a new MP4 file at `destination`, index
    // first. On failure no file is left at `destination` and `error` says why.
    static bool exportMp4(const QString& source, const QString& destination, QString* error = nullptr);
    // The film's first picture, upright; null when there is none. With `fill`, scaled down as it
    // is converted to the least size that still covers `fill` (its proportions kept; never
    // enlarged): a tile's cover, for which the full-size picture is never made.
    static QImage firstFrame(const QString& path, QSize fill = {});
    // The film's length in seconds; negative when it cannot be read.
    static double duration(const QString& path);
};
