/*
 * An own picture starts with its thumbnail and size in place, so its row needs no download;
 * another member's starts with addresses only and the Someone status.
 */
#include "Luvo/GroupChat/JyImageRecord.h"

JyMyImageRecord::JyMyImageRecord(double timeStamp, const QString& imageUrl, const QString& thumbUrl,
                                 const ImagePtr& thumb, const QSizeF& thumbSize)
    : JyImageRecord(timeStamp, currentUserId(), imageUrl, thumbUrl)
{
    thumbnail = thumb;
    setContentSize(thumbSize);
}

JySomeoneImageRecord::JySomeoneImageRecord(double timeStamp, int userId, const QString& imageUrl,
                                           const QString& thumbUrl)
    : JyImageRecord(timeStamp, userId, imageUrl, thumbUrl), JySenderDetails(2, QString::number(userId))
{
    setEStatus(JyChatStatusSomeone);
}
