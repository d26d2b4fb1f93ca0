// Opening a film with bounds on what it may cost, for every reader of films (the export, the first
// picture, the movie player): only containers whose streams are all declared in their header, one
// picture stream and one sound stream read (the readers use no more; any other stream is left
// unprobed and unread, whatever number the film declares), no picture larger than kMaxPictureSide
// a side (checked in the header, and in every decoder, the one libavformat opens to read the stream
// information included, before a picture is allocated), and, where a reader asks, sound within
// kMinSoundRate ... kMaxSoundRate and kMaxSoundChannels, and a length of at most kMaxSeconds.
//
//   AVFormatContext* format = nullptr;
//   const FilmReader::Check check = FilmReader::open(&format, path, &options); // protocols etc.
//   if (check != FilmReader::Check::Ok) ...             // the context is freed and null
//   const int picture = FilmReader::pictureStream(format); // -1: none
//   AVCodecContext* decoder = FilmReader::openDecoder(format->streams[picture]);
//
// No Qt: plain libavformat and libavcodec, any thread.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVStream;

namespace FilmReader {

// A picture the size of a phone camera's largest films (4096 x 2160) either way up fits; 4096 x 4096
// is the most any one picture may cost (24 MB as 4:2:0).
inline constexpr int kMaxPictureSide = 4096;
inline constexpr int64_t kMaxPicturePixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
// Telephone sound (8 kHz) down to half of it, studio sound up to 192 kHz; 7.1 at most.
inline constexpr int kMinSoundRate = 4000;
inline constexpr int kMaxSoundRate = 192000;
inline constexpr int kMaxSoundChannels = 8;
// Half an hour: at the export's medium quality (at most 1 Mbit/s of pictures and 128 kbit/s of
// sound) that is the largest media file a post uploads (256 MB).
inline constexpr int64_t kMaxSeconds = 30 * 60;

// The containers films come in from a phone's library or the network (QuickTime and MPEG-4,
// Matroska and WebM, AVI) and the sound files a film may be (MP3, WAV, ADTS AAC). Their streams
// are all known from the header, so each probing decoder gets the picture bound.
inline constexpr char kKnownContainers[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mp3,wav,aac";

enum class Check { Ok, Unreadable, PictureOutOfRange, SoundOutOfRange, TooLong };

// Why a check failed, as the export tells it; empty for Ok.
const char* describe(Check check);

bool pictureFits(int width, int height);
bool soundFits(int sampleRate, int channels);

// Opens `url` into `*format` (allocated here when null, e.g. one with an interrupt callback) with
// `options` (protocol white list, time-outs; what the opening did not use is left in it) and reads
// the stream information, every picture stream checked against the bound before and after. With
// `bounded`, the sound streams and the length are checked too. On any answer but Ok the context is
// freed and `*format` is null.
Check open(AVFormatContext** format, const char* url, AVDictionary** options, bool bounded = true);

// The picture stream and the sound stream `open` chose for the readers, or -1 when the film has
// none. Pictures: never a cover picture, nor a still track (one frame) when a track of more frames
// is there; the longest such track, else the default one the container marks, else the first.
// Sound: the default one, else the first. Every other stream is discarded: reading the film gives
// no packets of it.
int pictureStream(const AVFormatContext* format);
int soundStream(const AVFormatContext* format);

// A decoder for `stream` that refuses pictures past the bound (either side, or the pixel count)
// before allocating them; `threads` 0 lets libavcodec choose. Null when the stream's codec cannot
// be decoded.
AVCodecContext* openDecoder(const AVStream* stream, int threads = 0);

} // namespace FilmReader
