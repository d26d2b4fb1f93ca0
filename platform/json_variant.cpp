#include "platform/json_variant.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace {

constexpr auto kDataKey = "$data";
constexpr auto kDateKey = "$date";

} // namespace

QJsonValue variantToJson(const QVariant& value, bool* ok)
{
    if (ok)
        *ok = true;
    auto fail = [ok] {
        if (ok)
            *ok = false;
        return QJsonValue(QJsonValue::Undefined);
    };
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return value.toDouble();
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QString: return value.toString();
    case QMetaType::QByteArray: return QJsonObject{{kDataKey, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime: return QJsonObject{{kDateKey, value.toDateTime().toMSecsSinceEpoch()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            bool itemOk = true;
            QJsonValue json = variantToJson(item, &itemOk);
            if (!itemOk)
                return fail();
            array.append(json);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            bool itemOk = true;
            QJsonValue json = variantToJson(it.value(), &itemOk);
            if (!itemOk)
                return fail();
            object.insert(it.key(), json);
        }
        return object;
    }
    default: return fail();
    }
}

QVariant jsonToVariant(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 i = value.toInteger(sentinel);
        if (i != sentinel || d == double(sentinel))
            return QVariant::fromValue<qint64>(i);
        return d;
    }
    case QJsonValue::String: {
        // Keep "" apart from "no text": a stored empty text reads back as an empty, non-null text.
        QString text = value.toString();
        if (text.isNull())
            text = QStringLiteral("");
        return text;
    }
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(jsonToVariant(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDataKey) && object.value(kDataKey).isString())
            return QByteArray::fromBase64(object.value(kDataKey).toString().toLatin1());
        if (object.size() == 1 && object.contains(kDateKey) && object.value(kDateKey).isDouble())
            return QDateTime::fromMSecsSinceEpoch(object.value(kDateKey).toInteger(), Qt::UTC);
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), jsonToVariant(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    }
    return {};
}
