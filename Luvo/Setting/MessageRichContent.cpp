#include "Luvo/Setting/MessageRichContent.h"

#include "Luvo/CommonTools/LuvoIconManager.h"

#include <QRegularExpression>
#include <QSet>

QString messageRichContent(const QString& text)
{
    QString out = text;
    out.replace(u'>', QLatin1String("&gt;"));
    out.replace(u'<', QLatin1String("&lt;"));
    static const QRegularExpression code(QStringLiteral("\\[([a-z]{2,})]"));
    QSet<QString> seen;
    QList<QPair<QString, QString>> codes;
    for (auto it = code.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!seen.contains(match.captured(0))) {
            seen.insert(match.captured(0));
            codes.append({match.captured(0), match.captured(1)});
        }
    }
    for (const auto& [whole, inner] : codes) {
        QString picture;
        if (inner == QLatin1String("aswsome")) {
            picture = QStringLiteral("22awesome.gif");
        } else if (inner == QLatin1String("teeth")) {
            picture = QStringLiteral("teeth.gif");
        } else {
            for (int i = 0; i < LuvoIconManager::getEmotionIconCount() && picture.isEmpty(); ++i) {
                if (LuvoIconManager::getEmotionIconName(i).contains(inner))
                    picture = LuvoIconManager::getEmotionIconName(i);
            }
        }
        if (!picture.isEmpty())
            out.replace(whole, QStringLiteral("<img src='%1' width=20 height=20/>").arg(picture));
    }
    return out;
}
