/*
 * Makes the three publisher objects on request and leaves connecting them to CThreadCodec::Bind;
 * each call gives null when memory for the object runs out.
 */
#include "native/src/publisher/cpublisherfactory.h"

#include "native/src/publisher/cmv2dscamera.h"
#include "native/src/publisher/cthreadcodec.h"
#include "native/src/publisher/cthreadrtmp.h"
#include "native/src/publisher/ctonemicrophone.h"

#include <new>

CMediaFactory::CMediaFactory(IMediaPlatform* platform, MicrophoneMaker microphone)
    : CPlayerFactory(platform), m_microphone(std::move(microphone))
{}

ICameraSource* CMediaFactory::CreateCamera()
{
    return new (std::nothrow) CMV2DSCamera;
}

IEncodeThread* CMediaFactory::CreateEncoder(MEngineHandle* handle)
{
    // The tone stands in when no maker was given; a null returned by a maker is passed on and
    // means pictures only.
    std::unique_ptr<IMicrophone> microphone = m_microphone ? m_microphone() : std::make_unique<CToneMicrophone>();
    return new (std::nothrow) CThreadCodec(handle, std::move(microphone));
}

IRtmpSender* CMediaFactory::CreateSender(MEngineHandle* handle)
{
    return new (std::nothrow) CThreadRtmp(handle);
}
