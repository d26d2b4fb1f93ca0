#include "Luvo/GroupChat/JyTextRecord.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"

JyTextRecord::JyTextRecord(double timeStamp, int userId, const QString& textNetwork)
    : JyBaseChatRecord(timeStamp, userId), strTextNetwork_(textNetwork), strTextHtml_(replaceNetwork2Html(textNetwork))
{}

QString JyTextRecord::replaceNetwork2Html(const QString& text)
{
    return LuvoEmoticons::replaceNetwork2Html(text);
}

JyMyTextRecord::JyMyTextRecord(double timeStamp, const QString& textNetwork)
    : JyTextRecord(timeStamp, currentUserId(), textNetwork)
{}

JySomeoneTextRecord::JySomeoneTextRecord(double timeStamp, int userId, const QString& textNetwork)
    : JyTextRecord(timeStamp, userId, textNetwork), JySenderDetails(2, QString::number(userId))
{
    setEStatus(JyChatStatusSomeone);
}
