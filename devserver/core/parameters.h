// Reading a request's parameters, whose numbers come as JSON numbers or as strings; paging a list of
// records and finding one in it by its id.
#pragma once

#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

namespace luvo::devserver {

// The parameter as a whole number: a number, or a string of one; 0 when absent or unreadable.
inline int intParameter(const QJsonObject& parameter, const char* name)
{
    const QJsonValue value = parameter.value(QLatin1String(name));
    return value.isString() ? value.toString().toInt() : value.toInt();
}

// The same, with `fallback` when the parameter is absent or not a number.
inline int intParameter(const QJsonObject& parameter, const char* name, int fallback)
{
    const QJsonValue value = parameter.value(QLatin1String(name));
    if (value.isDouble())
        return value.toInt(fallback);
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number : fallback;
}

inline int intParameter(const Request& request, const char* name)
{
    return intParameter(request.parameter, name);
}

// Items `start` to `start + count` of `list`, as far as it goes.
inline QJsonArray slice(const QJsonArray& list, qsizetype start, qsizetype count)
{
    QJsonArray out;
    for (qsizetype i = start; i < list.size() && i < start + count; ++i)
        out.append(list[i]);
    return out;
}

// The first record of `list` whose `key` is `id`; empty when there is none.
inline QJsonObject findById(const QJsonArray& list, const QString& key, int id)
{
    for (const QJsonValue& item : list) {
        if (item.toObject().value(key).toInt(-1) == id)
            return item.toObject();
    }
    return {};
}

} // namespace luvo::devserver
