#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

QString cachedListPath(int list, const QString& funcTag, std::initializer_list<std::pair<const char*, int>> pairs)
{
    QString path = QStringLiteral("/M/%1/I/%2/P/").arg(list).arg(funcTag);
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first)
            path += u'_';
        first = false;
        path += QLatin1String(name) + u'-' + QString::number(value);
    }
    return path + QStringLiteral("/json.js");
}

HttpRequestRoute routeOf(const HttpRequestParam& param)
{
    const HttpRequestKind kind = param.kind();
    return kind.declaredBy == param.metaObject() ? kind.route : HttpRequestRoute::Undeclared;
}
