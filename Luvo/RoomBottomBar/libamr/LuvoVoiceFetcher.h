// Fetches the sound of voice messages and talk posts into <caches>/audioMsg, one copy per address
// (named by the SHA-256 of the whole address), and hands back a path the shared player can play.
// Only addresses of the configured media hosts are fetched, and no more bytes than a voice
// message (or a talk file) can have. Without widgets: the chat and the news feed use it.
//
//   LuvoVoiceFetcher::fetchVoice(url, this, [this](const QString& wav) {
//       if (!wav.isNull()) LuvoAudioManager::shareInstance()->play(wav);
//   });
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class LuvoVoiceFetcher {
public:
    // The playable path, or a null text when the sound could not be had. Called on the main queue,
    // and only while the owner lives.
    using Completion = std::function<void(const QString& path)>;

    // A voice message: the AMR file at `url`, checked for its "#!AMR\n" mark and converted to
    // WAV (the AMR copy is not kept). Main queue.
    static void fetchVoice(const QString& url, QObject* owner, Completion done);
    // A talk post's sound file, as it is. Main queue.
    static void fetchTalk(const QString& url, QObject* owner, Completion done);

    // Files a recording the user just sent under the address it was uploaded to, so that it plays
    // without a download. False when the address is not a media host's or the copy failed.
    static bool adoptRecording(const QString& wavPath, const QString& url);

    // Where the voice message of `url` is kept once converted.
    static QString voicePathForUrl(const QString& url);
    static QString folder();

    // 120 s of 12.2 kbit/s AMR are 192 KB; nothing a recorder here makes comes near 1 MB.
    static constexpr qint64 kMaxVoiceBytes = 1024 * 1024;
    // Messages are recorded for 120 s at most; a file of no-data frames would make 320 bytes of
    // WAV of each byte, so no more than this is decoded.
    static constexpr int kMaxVoiceSeconds = 300;
    static constexpr qint64 kMaxTalkBytes = 64 * 1024 * 1024;
    // The downloads (the AMR file only while it is converted, talk files as they are).
    static constexpr qint64 kMaxFolderBytes = 256 * 1024 * 1024;
    // The converted voice messages, those played longest ago going first.
    static constexpr qint64 kMaxConvertedBytes = 64 * 1024 * 1024;
};
