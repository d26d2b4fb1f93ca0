/*
 * Keeps the session settings and a log of played paths in process-wide state: the setters only
 * store what the getters return, and playing a sound adds its path to the log without opening any
 * audio output.
 */
#include "platform/media/audio_session.h"

#include <QFileInfo>

namespace {

int gSpeaker = 0;
AudioSession::Category gCategory = AudioSession::Category::SoloAmbient;
bool gActive = false;

// Built on first use and returned by reference, so play() and reset() change the same list.
QStringList& plays()
{
    static QStringList files;
    return files;
}

} // namespace

void AudioSession::setOverrideCategoryDefaultToSpeaker(int value)
{
    gSpeaker = value;
}

int AudioSession::overrideCategoryDefaultToSpeaker()
{
    return gSpeaker;
}

void AudioSession::setCategory(Category category)
{
    gCategory = category;
}

AudioSession::Category AudioSession::category()
{
    return gCategory;
}

void AudioSession::setActive(bool active)
{
    gActive = active;
}

bool AudioSession::isActive()
{
    return gActive;
}

void AudioSession::reset()
{
    gSpeaker = 0;
    gCategory = Category::SoloAmbient;
    gActive = false;
    plays().clear();
}

std::unique_ptr<AudioPlayer> AudioPlayer::initWithContentsOfFile(const QString& path)
{
    // Checked only here: a file deleted afterwards still plays as far as play() can tell.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(path));
}

bool AudioPlayer::play()
{
    // Repeats are kept: playing one file twice logs its path twice.
    plays() << path_;
    return true;
}

QStringList AudioPlayer::playedFiles()
{
    return plays();
}
