// Voice records: the voice's address in the upload storage, its local playable file once known,
// its length and its play state.
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMessageObject.h"

// eVoiceStatus values.
enum JyVoiceStatus {
    JyVoiceNotFetched = 0, // a tap fetches it
    JyVoiceFetching = 1,
    JyVoiceReady = 2,
    JyVoicePlaying = 3,
};

class JyVoiceRecord : public JyBaseChatRecord {
public:
    JyVoiceRecord(double timeStamp, int userId, const QString& localUrl, const QString& remoteUrl, double duration)
        : JyBaseChatRecord(timeStamp, userId), strLocalUrl(localUrl), strRemoteUrl(remoteUrl), duration(duration)
    {}
    Kind kind() const override { return Kind::Voice; }

    QString strLocalUrl;
    QString strRemoteUrl;
    double duration;
    int eVoiceStatus = JyVoiceNotFetched;
};

class JyMyVoiceRecord : public JyVoiceRecord {
public:
    JyMyVoiceRecord(double timeStamp, const QString& localUrl, const QString& remoteUrl, double duration)
        : JyVoiceRecord(timeStamp, currentUserId(), localUrl, remoteUrl, duration)
    {}
    int* monitorCounter() override { return &monitorCount; }
    int monitorCount = 0;
};

class JySomeoneVoiceRecord : public JyVoiceRecord, public JySenderDetails {
public:
    JySomeoneVoiceRecord(double timeStamp, int userId, const QString& remoteUrl, double duration,
                         LuvoXMPPMessageObjectPtr msgObj);

    const LuvoXMPPMessageObjectPtr& msgObj() const { return msgObj_; }
    // Yes once marked here, or when the stored message carries the played mark.
    bool isVoicePlayed() const;
    // Asks the group service to mark the stored message once, whatever the store makes of it.
    void setVoicePlayed();

private:
    LuvoXMPPMessageObjectPtr msgObj_;
};
