#include "Luvo/CommonTools/LuvoRichContent.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoEmoticons.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <optional>

namespace {

QString escapeAngles(QString text)
{
    text.replace(u'>', QLatin1String("&gt;"));
    text.replace(u'<', QLatin1String("&lt;"));
    return text;
}

std::optional<QJsonObject> jsonObject(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A level is a whole number; anything else ("12.5", "12", 1e300) is no level.
std::optional<int> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (n != std::floor(n) || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}

std::optional<QString> notice(const QString& escaped)
{
    if (escaped.startsWith(QLatin1String("{\"rich\":"))) {
        const std::optional<QJsonObject> json = jsonObject(escaped);
        const std::optional<int> level = json ? wholeNumber(json->value(QLatin1String("rich"))) : std::nullopt;
        if (!level)
            return std::nullopt;
        // The badges from level 23 on are wider.
        return luvo_tools_detail::localizedFormat("Wealth level rose to <img src='v%d.png' width=%d height=16/>",
                                                  {*level, *level <= 22 ? 44 : 58});
    }
    if (escaped.startsWith(QLatin1String("{\"actor\":"))) {
        const std::optional<QJsonObject> json = jsonObject(escaped);
        const std::optional<int> level = json ? wholeNumber(json->value(QLatin1String("actor"))) : std::nullopt;
        if (!level)
            return std::nullopt;
        return luvo_tools_detail::localizedFormat("Anchor level rose to <img src='lv%d.png' width=34 height=16/>",
                                                  {*level});
    }
    if (escaped.contains(QLatin1String("userId")) && escaped.contains(QLatin1String("nickName"))) {
        const std::optional<QJsonObject> json = jsonObject(escaped);
        if (!json)
            return std::nullopt;
        // JSON escapes ("\u003c") bring back what the first pass escaped.
        return luvo_tools_detail::localizedFormat("Attention%@",
                                                  {escapeAngles(json->value(QLatin1String("nickName")).toString())});
    }
    return std::nullopt;
}

// The picture of an emoticon code's letters, or a null text.
QString emoticonPicture(const QString& inner)
{
    if (inner == QLatin1String("aswsome")) // the code as the emoticon keyboard has always spelt it
        return QStringLiteral("22awesome.gif");
    if (inner == QLatin1String("teeth"))
        return QStringLiteral("teeth.gif");
    for (int i = 0; i < LuvoEmoticons::kCount; ++i) {
        const QString name = LuvoEmoticons::pictureName(i);
        if (name.contains(inner))
            return name;
    }
    return {};
}

} // namespace

QString createRichContent(const QString& text, RichContentNotices notices)
{
    QString out = escapeAngles(text);
    if (notices == RichContentNotices::Draw) {
        if (std::optional<QString> drawn = notice(out))
            return *drawn;
    }
    static const QRegularExpression code(QStringLiteral("\\[([a-z]{2,})]"));
    QSet<QString> done;
    QList<QPair<QString, QString>> replacements;
    for (auto it = code.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString whole = match.captured(0);
        if (done.contains(whole))
            continue;
        done.insert(whole);
        const QString picture = emoticonPicture(match.captured(1));
        if (!picture.isNull())
            replacements.append({whole, QStringLiteral("<img src='%1' width=20 height=20/>").arg(picture)});
    }
    for (const auto& [whole, tag] : replacements)
        out.replace(whole, tag);
    return out;
}
