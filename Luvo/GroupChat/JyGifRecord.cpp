#include "Luvo/GroupChat/JyGifRecord.h"

JyGifRecord::JyGifRecord(double timeStamp, int userId, int facePackId, const QString& gifName, const QString& gifUrl,
                         const QSizeF& size, bool isMine)
    : JyBaseChatRecord(timeStamp, userId),
      // Another member's GIF waits for their details as their other rows do.
      JySenderDetails(isMine ? 0 : 2, isMine ? QString() : QString::number(userId)),
      strGifUrl(gifUrl),
      facePackId(facePackId),
      sizeGif(size),
      strGifName_(gifName)
{
    setEStatus(isMine ? JyChatStatusSent : JyChatStatusSomeone);
}
