/*
 * Keeps one process-wide permission status for video and one for audio, both authorised at first;
 * reading and setting go through the same lookup, and the atomics let any thread do either without
 * a lock.
 */
#include "platform/media/capture_authorization.h"

#include <atomic>

namespace {

std::atomic<CaptureAuthorizationStatus> gVideo{CaptureAuthorizationStatus::Authorized};
std::atomic<CaptureAuthorizationStatus> gAudio{CaptureAuthorizationStatus::Authorized};

std::atomic<CaptureAuthorizationStatus>& statusOf(CaptureMediaType type)
{
    return type == CaptureMediaType::Video ? gVideo : gAudio;
}

} // namespace

CaptureAuthorizationStatus CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType type)
{
    return statusOf(type).load();
}

void CaptureAuthorization::setAuthorizationStatus(CaptureMediaType type, CaptureAuthorizationStatus status)
{
    statusOf(type) = status;
}
