// Sound effects. This machine plays no sound for the gift engine, so the engine records what it
// would preload, play, stop and unload; the record outlives the shared instance so that a host
// or a test can see what a scene did.
#pragma once

#include <string>
#include <vector>

namespace scene2d {

class SoundEffects {
public:
    // Created on first use; end() releases it.
    static SoundEffects& shared();
    static void end();

    void preloadEffect(const std::string& path);
    // Returns an id for the playing effect (never 0).
    unsigned playEffect(const std::string& path, bool loop);
    void stopAllEffects();
    void unloadEffect(const std::string& path);

    // "preload PATH", "play PATH", "play-loop PATH", "stop-all", "unload PATH", "end", in order.
    static const std::vector<std::string>& record();
    static void clearRecord();

private:
    unsigned nextId_ = 0;
};

} // namespace scene2d
