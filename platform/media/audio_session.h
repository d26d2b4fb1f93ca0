// The audio session's output routing and a short-sound player, as recorders: the desktop has one
// output, so the routing is only remembered, and a sound "plays" by being counted (with the file it
// came from), which is what the screens and their tests need. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class AudioSession {
public:
    // The category: what the application's sound does to others' and whether it records.
    enum class Category { SoloAmbient, PlayAndRecord };
    static void setCategory(Category category);
    static Category category();
    static void setActive(bool active);
    static bool isActive();

    // kAudioSessionProperty_OverrideCategoryDefaultToSpeaker: 1 sends the output to the loudspeaker.
    static void setOverrideCategoryDefaultToSpeaker(int value);
    static int overrideCategoryDefaultToSpeaker();
    // Tests: back to the receiver and the default category, inactive, and the record of plays cleared.
    static void reset();
};

class AudioPlayer {
public:
    // Nothing when the file does not exist.
    static std::unique_ptr<AudioPlayer> initWithContentsOfFile(const QString& path);

    bool prepareToPlay() { return true; }
    bool play();
    const QString& path() const { return path_; }

    // Every play of every player since the last AudioSession::reset(), by file.
    static QStringList playedFiles();

private:
    explicit AudioPlayer(QString path) : path_(std::move(path)) {}
    QString path_;
};
