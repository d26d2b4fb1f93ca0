#include "Luvo/GroupChat/JyGifRecord.h"

JyGifRecord::JyGifRecord(double timeStamp, int userId, int facePackId, const QString& gifName, const QString& gifUrl,
                         const QSizeF& size, bool isMine)
    : JyBaseChatRecord(timeStamp, userId),
      JySenderDetails(0, QString()),
      strGifUrl(gifUrl),
      facePackId(facePackId),
      sizeGif(size),
      strGifName_(gifName)
{
    setEStatus(isMine ? JyChatStatusSent : JyChatStatusSomeone);
}
