// The engine factory for both kinds of handle: players as the player side makes them, and
// publishers made of the camera source, the encode thread with a microphone, and the sender.
#pragma once

#include "native/src/player/cplayer.h"
#include "native/src/publisher/mmicrophone.h"

#include <functional>
#include <memory>

class CMediaFactory : public CPlayerFactory {
public:
    using MicrophoneMaker = std::function<std::unique_ptr<IMicrophone>()>;

    // Without a microphone maker publishers hear the generated tone.
    explicit CMediaFactory(IMediaPlatform* platform, MicrophoneMaker microphone = {});

    ICameraSource* CreateCamera() override;
    IEncodeThread* CreateEncoder(MEngineHandle* handle) override;
    IRtmpSender* CreateSender(MEngineHandle* handle) override;

private:
    MicrophoneMaker m_microphone;
};
