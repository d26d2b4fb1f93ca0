#include "Luvo/Setting/LuvoMessageTexts.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoRichContent.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "platform/string_table.h"

#include <QRegularExpression>

namespace LuvoMessageTexts {

namespace {

QString escapedAmpersands(const QString& text)
{
    QString out = text;
    return out.replace(u'&', QLatin1String("&amp;"));
}

} // namespace

QString timeText(double milliseconds, bool hideLastYear)
{
    return LuvoTools::stringWithTimeIntervalWithHideLastYear(milliseconds / 1000, hideLastYear);
}

std::optional<QString> groupEmoticonMarkup(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("\\[x_([0-9]{2}[a-z]{2,})]"));
    if (!code.match(text).hasMatch())
        return std::nullopt;
    return LuvoEmoticons::replaceNetwork2Html(escapedAmpersands(text));
}

std::optional<QString> roomEmoticonMarkup(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("\\[([a-z]{2,})]"));
    if (!code.match(text).hasMatch())
        return std::nullopt;
    return createRichContent(escapedAmpersands(text), RichContentNotices::Draw);
}

QString rewriteOwnNickname(const QString& text, const QString& nickname)
{
    static const QRegularExpression colon(QStringLiteral("[：:]"));
    const QRegularExpressionMatch first = colon.match(text);
    if (!first.hasMatch())
        return text;
    const QString head = text.left(first.capturedStart());
    if (head.mid(2) != nickname)
        return text;
    QString shown = head;
    shown.replace(nickname, localizedString(QStringLiteral("Me")));
    return shown + QStringLiteral("：") + text.mid(first.capturedEnd());
}

QString groupRowText(const LuvoXMPPGroupMostRecentMessageObject& row, int myUserId)
{
    if (row.msgContent.isEmpty())
        return QString();
    if (row.userId == myUserId)
        return row.msgContent;
    if (row.isSystemMsg) {
        const QString sender = QString::number(row.userId);
        if (row.userName.isEmpty() || !row.msgContent.startsWith(sender))
            return row.msgContent;
        QString text = row.msgContent;
        return text.replace(sender, row.userName);
    }
    if (!row.userName.isEmpty())
        return QStringLiteral("%1：%2").arg(row.userName, row.msgContent);
    return QStringLiteral("%1：%2").arg(row.userId).arg(row.msgContent);
}

ImagePtr emoticonPicture(const QString& src)
{
    for (int i = 0; i < LuvoIconManager::getEmotionIconCount(); ++i) {
        if (LuvoIconManager::getEmotionIconName(i) == src)
            return LuvoIconManager::getEmotionIcon(i);
    }
    for (int i = 0; i < LuvoEmoticons::kCount; ++i) {
        if (LuvoEmoticons::pictureName(i) == src)
            return LuvoIconManager::getEmotionIcon(i);
    }
    return Image::imageNamed(src);
}

} // namespace LuvoMessageTexts
