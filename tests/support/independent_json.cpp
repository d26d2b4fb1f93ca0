#include "tests/support/independent_json.h"

#include <json.h>

#include <memory>

namespace {

QVariant toVariant(const json_value& value, const QVariant& nullValue)
{
    switch (value.type) {
    case json_object: {
        QVariantMap map;
        for (const json_object_entry& entry : value.u.object)
            map.insert(QString::fromUtf8(entry.name, entry.name_length), toVariant(*entry.value, nullValue));
        return map;
    }
    case json_array: {
        QVariantList list;
        for (const json_value* entry : value.u.array)
            list.append(toVariant(*entry, nullValue));
        return list;
    }
    case json_integer: return QVariant::fromValue(qlonglong(value.u.integer));
    case json_double: return QVariant::fromValue(value.u.dbl);
    case json_string: return QString::fromUtf8(value.u.string.ptr, value.u.string.length);
    case json_boolean: return QVariant::fromValue(value.u.boolean != 0);
    case json_null: return nullValue;
    default: return {};
    }
}

using ParsedJson = std::unique_ptr<json_value, decltype(&json_value_free)>;

ParsedJson parse(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return ParsedJson(json_parse(bytes.constData(), size_t(bytes.size())), &json_value_free);
}

} // namespace

QVariant readJsonIndependently(const QString& text, const QVariant& nullValue)
{
    const ParsedJson root = parse(text);
    return root ? toVariant(*root, nullValue) : QVariant();
}

std::optional<QList<QPair<QString, QVariant>>> orderedObject(const QString& text, const QVariant& nullValue)
{
    const ParsedJson root = parse(text);
    if (!root || root->type != json_object)
        return std::nullopt;
    QList<QPair<QString, QVariant>> members;
    for (const json_object_entry& entry : root->u.object)
        members.append({QString::fromUtf8(entry.name, entry.name_length), toVariant(*entry.value, nullValue)});
    return members;
}
