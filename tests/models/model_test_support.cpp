#include "model_test_support.h"

#include "JSON/JSONMapping.h"

#include <json.h>

#include <QJsonDocument>
#include <QMetaProperty>

QVariant fieldOf(const LuvoObject& object, const char* name)
{
    const QMetaObject* cls = object.metaObject();
    const int index = cls->indexOfProperty(name);
    if (index < 0)
        return QStringLiteral("<no field %1>").arg(QLatin1String(name));
    return cls->property(index).readOnGadget(&object);
}

namespace {

QVariant toVariant(const json_value& value)
{
    switch (value.type) {
    case json_object: {
        QVariantMap map;
        for (const json_object_entry& entry : value.u.object)
            map.insert(QString::fromUtf8(entry.name, entry.name_length), toVariant(*entry.value));
        return map;
    }
    case json_array: {
        QVariantList list;
        for (const json_value* entry : value.u.array)
            list.append(toVariant(*entry));
        return list;
    }
    case json_integer:
        return QVariant::fromValue(qlonglong(value.u.integer));
    case json_double:
        return QVariant::fromValue(value.u.dbl);
    case json_string:
        return QString::fromUtf8(value.u.string.ptr, value.u.string.length);
    case json_boolean:
        return QVariant::fromValue(value.u.boolean != 0);
    case json_null:
        return jsonNull();
    default:
        return {};
    }
}

} // namespace

QVariant parseIndependently(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    json_value* root = json_parse(bytes.constData(), size_t(bytes.size()));
    if (root == nullptr)
        return {};
    QVariant result = toVariant(*root);
    json_value_free(root);
    return result;
}

void PrintTo(const QVariant& value, std::ostream* os)
{
    if (!value.isValid()) {
        *os << "<nothing>";
        return;
    }
    if (isJSONNull(value)) {
        *os << "null";
        return;
    }
    const QJsonDocument document = QJsonDocument::fromVariant(QVariantList{value});
    *os << value.typeName() << " " << document.toJson(QJsonDocument::Compact).constData();
}
