#include "Luvo/GroupChat/JyVoiceRecord.h"

#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

JySomeoneVoiceRecord::JySomeoneVoiceRecord(double timeStamp, int userId, const QString& remoteUrl, double duration,
                                           LuvoXMPPMessageObjectPtr msgObj)
    : JyVoiceRecord(timeStamp, userId, QString(), remoteUrl, duration),
      JySenderDetails(2, QString::number(userId)),
      msgObj_(std::move(msgObj))
{
    setEStatus(JyChatStatusSomeone);
}

bool JySomeoneVoiceRecord::isVoicePlayed() const
{
    return !msgObj_ || msgObj_->isAudioPlayed();
}

void JySomeoneVoiceRecord::setVoicePlayed()
{
    if (!msgObj_)
        return;
    LuvoXMPPManager::sharedInstance()->messages().setAudioPlayed(msgObj_);
    msgObj_.reset();
}
