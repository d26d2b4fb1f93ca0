/*
 * Cuts the text for display first and converts only that part to markup, so the conversion cost
 * stays bounded while the full text is kept.
 */
#include "Luvo/GroupChat/JyTextRecord.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"

JyTextRecord::JyTextRecord(double timeStamp, int userId, const QString& textNetwork)
    : JyBaseChatRecord(timeStamp, userId),
      strTextNetwork_(textNetwork),
      strTextHtml_(replaceNetwork2Html(displayedPart(textNetwork)))
{}

QString JyTextRecord::replaceNetwork2Html(const QString& text)
{
    return LuvoEmoticons::replaceNetwork2Html(text);
}

QString JyTextRecord::displayedPart(const QString& text)
{
    if (text.size() <= kDisplayLimit)
        return text;
    qsizetype end = kDisplayLimit;
    if (text[end - 1].isHighSurrogate())
        --end;
    // An emoticon code ("[x_01good]") that the cut would split goes whole.
    const qsizetype open = text.lastIndexOf(QLatin1Char('['), end - 1);
    // A '[' at 1990 closed at 2003 is 10 before the cut at 2000, so the text ends at 1990. One 24
    // or more back, closed before the cut or never closed counts as plain text and the cut stays.
    if (open >= 0 && end - open < 24 && text.indexOf(QLatin1Char(']'), open) >= end)
        end = open;
    return text.left(end) + QChar(0x2026);
}

JyMyTextRecord::JyMyTextRecord(double timeStamp, const QString& textNetwork)
    : JyTextRecord(timeStamp, currentUserId(), textNetwork)
{}

JySomeoneTextRecord::JySomeoneTextRecord(double timeStamp, int userId, const QString& textNetwork)
    : JyTextRecord(timeStamp, userId, textNetwork), JySenderDetails(2, QString::number(userId))
{
    setEStatus(JyChatStatusSomeone);
}
