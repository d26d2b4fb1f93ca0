#include "Luvo/CommonTools/LocalizedFormat.h"

#include "platform/string_table.h"

namespace luvo_tools_detail {

QString fillFormat(const QString& format, std::initializer_list<FormatArgument> arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    auto next = arguments.begin();
    const QStringView view(format);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QStringView rest = view.mid(i);
        const bool haveArgument = next != arguments.end();
        if (rest.startsWith(u"%%")) {
            result += u'%';
            i += 1;
        } else if (haveArgument && std::holds_alternative<int>(*next) && rest.startsWith(u"%02d")) {
            result += QStringLiteral("%1").arg(std::get<int>(*next++), 2, 10, QLatin1Char('0'));
            i += 3;
        } else if (haveArgument && std::holds_alternative<int>(*next) && rest.startsWith(u"%d")) {
            result += QString::number(std::get<int>(*next++));
            i += 1;
        } else if (haveArgument && std::holds_alternative<double>(*next) &&
                   (rest.startsWith(u"%.2f") || rest.startsWith(u"%.1f"))) {
            result += QString::number(std::get<double>(*next++), 'f', rest[2].digitValue());
            i += 3;
        } else if (haveArgument && std::holds_alternative<QString>(*next) && rest.startsWith(u"%@")) {
            result += std::get<QString>(*next++);
            i += 1;
        } else {
            result += view[i];
        }
    }
    return result;
}

QString localizedFormat(const char* key, std::initializer_list<FormatArgument> arguments)
{
    return fillFormat(localizedString(QString::fromUtf8(key)), arguments);
}

} // namespace luvo_tools_detail
