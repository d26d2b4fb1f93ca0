// Camera and microphone permission in the platform's manner: the status the user gave the
// application for each kind of media. Here nobody is asked: both are authorised unless a test sets
// otherwise. Any thread.
#pragma once

enum class CaptureMediaType { Video, Audio };
enum class CaptureAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

class CaptureAuthorization {
public:
    static CaptureAuthorizationStatus authorizationStatusForMediaType(CaptureMediaType type);
    // Tests: what the user answered.
    static void setAuthorizationStatus(CaptureMediaType type, CaptureAuthorizationStatus status);
};
