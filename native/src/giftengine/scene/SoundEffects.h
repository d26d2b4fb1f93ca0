// Sound effects of the gift scenes: MP3 files decoded once when preloaded, each play on an output
// of its own through the platform the process plays through (MMediaPlatformInstalled: the sound
// device the player uses too). Without an installed platform effects are decoded but play
// nowhere. Main thread only; the outputs pull their sound on their own threads.
//
// What was asked of the effects is also kept in a record that outlives the shared instance, so
// that a host or a test can see what a scene did.
#pragma once

#include "native/src/giftengine/scene/SoundDecoder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scene2d {

class SoundEffects {
public:
    SoundEffects();
    ~SoundEffects(); // stops every effect
    SoundEffects(const SoundEffects&) = delete;
    SoundEffects& operator=(const SoundEffects&) = delete;

    // Created on first use; end() stops everything and releases it.
    static SoundEffects& shared();
    static void end();

    // Reads and decodes the file once and opens an output for its first play, not yet taking
    // sound; a file that is not MPEG audio stays silent.
    void preloadEffect(const std::string& path);
    // Plays the effect (preloading it first when needed) from its start, once or over and over.
    // Returns an id for the playing effect (never 0), also when nothing can be heard. An effect
    // played out keeps its output, silent, until it is stopped or unloaded.
    unsigned playEffect(const std::string& path, bool loop);
    void stopAllEffects();
    // Stops the file's playing effects and forgets its sound.
    void unloadEffect(const std::string& path);

    // Effects now playing: started, not stopped, and not yet handed out to their end.
    size_t playingCount() const;
    // The decoded sound of a preloaded file; none when it is not loaded or not playable.
    std::shared_ptr<const SoundClip> clip(const std::string& path) const;

    // "preload PATH", "play PATH", "play-loop PATH", "stop-all", "unload PATH", "end", in order.
    static const std::vector<std::string>& record();
    static void clearRecord();

private:
    struct Voice;
    // An output for the clip on a device of the installed platform, not started; none without
    // a platform, a playable clip or an output that opens.
    static std::unique_ptr<Voice> openVoice(const std::string& path, const std::shared_ptr<const SoundClip>& clip);
    void stopVoice(Voice& voice);

    unsigned nextId_ = 0;
    std::map<std::string, std::shared_ptr<const SoundClip>> clips_; // null: unreadable
    std::vector<std::unique_ptr<Voice>> voices_;
    std::map<std::string, std::unique_ptr<Voice>> ready_; // opened at preload, for the next play
};

} // namespace scene2d
