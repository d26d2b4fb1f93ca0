#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaProperty>
#include <QStringList>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// ---- Reading numbers out of texts -------------------------------------------------------
// A text fills a numeric field by its leading value, the way the platform's text-to-number
// readings work: leading blanks, an optional sign, then as many digits as there are.

qsizetype skipBlanks(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

// Leading decimal integer; saturates at the 64-bit limits, 0 when there is none.
qint64 leadingInteger(QStringView text)
{
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        if (magnitude > limit) {
            magnitude = limit + 1; // one past: enough to saturate either way
            break;
        }
    }
    if (negative)
        return magnitude > limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return magnitude > limit ? std::numeric_limits<qint64>::max() : qint64(magnitude);
}

// Leading decimal number: sign, digits, an optional fraction and exponent; 0 when there is
// none, an infinity when it overflows.
double leadingDouble(QStringView text)
{
    qsizetype i = skipBlanks(text);
    QByteArray number;
    auto digits = [&] {
        qsizetype start = i;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            number += char(text[i].unicode());
        return i - start;
    };
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        number += char(text[i++].unicode());
    qsizetype mantissaDigits = digits();
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return 0.0;
    if (i + 1 < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype mark = i;
        QByteArray withExponent = number + 'e';
        ++i;
        if (text[i] == u'-' || text[i] == u'+')
            withExponent += char(text[i++].unicode());
        qsizetype expStart = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            withExponent += char(text[i++].unicode());
        if (i > expStart)
            number = withExponent;
        else
            i = mark; // "1e" or "1e+" without digits: the number ends before the "e"
    }
    // The C locale keeps '.' as the decimal mark whatever the process locale is.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(number.constData(), nullptr, cLocale);
}

// The platform's reading of a text as a yes/no: after blanks, a sign and leading zeros, yes
// when the next character is Y, y, T, t or a digit 1-9.
bool leadingBool(QStringView text)
{
    qsizetype i = skipBlanks(text);
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// ---- JSON values to field values --------------------------------------------------------

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

bool isReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

qint64 integerOfReal(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d); // toward zero
}

std::optional<qint64> integerFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString());
    if (!isNumber(value))
        return std::nullopt;
    if (isReal(value))
        return integerOfReal(value.toDouble());
    if (value.typeId() == QMetaType::ULongLong) {
        const quint64 u = value.toULongLong();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    return value.toLongLong();
}

std::optional<double> realFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return leadingDouble(value.toString());
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

std::optional<bool> boolFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return leadingBool(value.toString());
    if (!isNumber(value))
        return std::nullopt;
    return isReal(value) ? value.toDouble() != 0.0 : value.toLongLong() != 0;
}

std::optional<QString> textFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::Bool)
        return QString::number(int(value.toBool()));
    if (isReal(value))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.typeId() == QMetaType::ULongLong)
        return QString::number(value.toULongLong());
    if (isNumber(value))
        return QString::number(value.toLongLong());
    return std::nullopt;
}

template <class Int>
Int saturated(qint64 v)
{
    if (v > std::numeric_limits<Int>::max())
        return std::numeric_limits<Int>::max();
    if (v < std::numeric_limits<Int>::min())
        return std::numeric_limits<Int>::min();
    return Int(v);
}

// The JSON value converted to a field of `type`; invalid when the field must stay as it is.
QVariant fieldValueFrom(QMetaType type, const QVariant& json)
{
    switch (type.id()) {
    case QMetaType::Int:
        if (auto v = integerFrom(json))
            return QVariant::fromValue(saturated<int>(*v));
        return {};
    case QMetaType::UInt:
        if (auto v = integerFrom(json))
            return QVariant::fromValue(saturated<uint>(*v));
        return {};
    case QMetaType::LongLong:
        if (auto v = integerFrom(json))
            return QVariant::fromValue(*v);
        return {};
    case QMetaType::Bool:
        if (auto v = boolFrom(json))
            return QVariant::fromValue(*v);
        return {};
    case QMetaType::Double:
        if (auto v = realFrom(json))
            return QVariant::fromValue(*v);
        return {};
    case QMetaType::Float:
        if (auto v = realFrom(json))
            return QVariant::fromValue(float(*v));
        return {};
    case QMetaType::QString:
        if (auto v = textFrom(json))
            return QVariant::fromValue(*v);
        return {};
    case QMetaType::QVariantList: return json.typeId() == QMetaType::QVariantList ? json : QVariant();
    case QMetaType::QStringList:
        return json.typeId() == QMetaType::QVariantList ? QVariant(json.toStringList()) : QVariant();
    case QMetaType::QVariantMap: return json.typeId() == QMetaType::QVariantMap ? json : QVariant();
    case QMetaType::QVariant: return json;
    default: return {}; // record, picture and other object fields are filled by their owners
    }
}

// ---- Field values to JSON ---------------------------------------------------------------

// A float is written by its own shortest text (0.1f as 0.1, not 0.10000000149011612).
double widenedFloat(float f)
{
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    if (ec != std::errc())
        return f;
    double d = f;
    std::from_chars(buffer, end, d);
    return d;
}

bool toJson(const QVariant& value, QJsonValue& out)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr: out = QJsonValue(QJsonValue::Null); return true;
    case QMetaType::Bool: out = value.toBool(); return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: out = value.toLongLong(); return true;
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            out = double(u);
        else
            out = qint64(u);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.typeId() == QMetaType::Float ? widenedFloat(value.toFloat()) : value.toDouble();
        if (!std::isfinite(d))
            return false; // JSON has no infinities or NaN
        out = d;
        return true;
    }
    case QMetaType::QString: out = value.toString(); return true;
    case QMetaType::QStringList: out = QJsonArray::fromStringList(value.toStringList()); return true;
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& entry : value.toList()) {
            QJsonValue element;
            if (!toJson(entry, element))
                return false;
            array.append(element);
        }
        out = array;
        return true;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QJsonValue element;
            if (!toJson(it.value(), element))
                return false;
            object.insert(it.key(), element);
        }
        out = object;
        return true;
    }
    default: return false; // records, pictures and the like are not JSON
    }
}

// A field's value as it goes into the dictionary; invalid for a field that holds nothing.
QVariant fieldValueForJson(const QMetaProperty& property, const LuvoObject& object)
{
    QVariant value = property.readOnGadget(&object);
    const QMetaType type = property.metaType();
    if (type == QMetaType::fromType<QVariant>())
        return value; // a raw JSON value: written as it is, left out when invalid
    switch (type.id()) {
    case QMetaType::Bool: return QVariant::fromValue(int(value.toBool()));
    case QMetaType::QString: return value.toString().isNull() ? QVariant() : value;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap: return value;
    default:
        // Other fields (records, pictures) count as nothing while empty; holding something,
        // they reach the writer, which refuses them.
        return value == QVariant(type) ? QVariant() : value;
    }
}

bool declaresRoot(const QMetaObject* cls)
{
    return cls == nullptr || cls == &LuvoObject::staticMetaObject;
}

} // namespace

// ---- LuvoObject ---------------------------------------------------------------------------

QString LuvoObject::getJSONString() const
{
    QVariantMap dic;
    setDicFromAllClass(dic, metaObject());
    // Names the platform's root protocol declares on every class; never part of the JSON.
    for (const char* key : {"hash", "superclass", "description", "debugDescription"})
        dic.remove(QString::fromLatin1(key));

    QJsonObject object;
    for (auto it = dic.cbegin(); it != dic.cend(); ++it) {
        QJsonValue value;
        if (!toJson(it.value(), value))
            return {};
        object.insert(it.key(), value);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void LuvoObject::setDicFromAllClass(QVariantMap& dic, const QMetaObject* cls) const
{
    // Subclass first, then each ancestor up to (not including) the root object.
    for (; !declaresRoot(cls); cls = cls->superClass())
        setDicFromClass(dic, cls);
}

void LuvoObject::setDicFromClass(QVariantMap& dic, const QMetaObject* cls) const
{
    if (cls == nullptr || !metaObject()->inherits(cls))
        return; // not a class of this object: its fields are not ours to read
    for (int i = cls->propertyOffset(); i < cls->propertyCount(); ++i) {
        const QMetaProperty property = cls->property(i);
        const QString name = QString::fromLatin1(property.name());
        QVariant value = fieldValueForJson(property, *this);
        if (value.isValid())
            dic.insert(name, std::move(value));
        else
            dic.remove(name);
    }
}

// ---- Texts and dictionaries -------------------------------------------------------------------

QVariant JSONValue(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    if (document.isObject())
        return document.object().toVariantMap();
    if (document.isArray())
        return document.array().toVariantList();
    return {};
}

void setJSONObjectValue(const QVariantMap& dic, LuvoObject& object)
{
    setObjectFromAllClass(dic, object, object.metaObject());
}

void setJSONObjectValue(const QString& text, LuvoObject& object)
{
    const QVariant value = JSONValue(text);
    if (value.typeId() == QMetaType::QVariantMap)
        setJSONObjectValue(value.toMap(), object);
}

void setObjectFromAllClass(const QVariantMap& dic, LuvoObject& object, const QMetaObject* cls)
{
    for (; !declaresRoot(cls); cls = cls->superClass())
        setObjectFromClass(dic, object, cls);
}

void setObjectFromClass(const QVariantMap& dic, LuvoObject& object, const QMetaObject* cls)
{
    if (cls == nullptr || !object.metaObject()->inherits(cls))
        return;
    for (int i = cls->propertyOffset(); i < cls->propertyCount(); ++i) {
        const QMetaProperty property = cls->property(i);
        const auto found = dic.constFind(QString::fromLatin1(property.name()));
        if (found == dic.cend() || !found->isValid() || isJSONNull(*found))
            continue;
        const QVariant value = fieldValueFrom(property.metaType(), *found);
        if (value.isValid())
            property.writeOnGadget(&object, value);
    }
}

QVariant replaceNSNull(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QVariantMap result;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it->isValid() && !isJSONNull(*it))
                result.insert(it.key(), replaceNSNull(*it));
        }
        return result;
    }
    case QMetaType::QVariantList: {
        QVariantList result;
        for (const QVariant& entry : value.toList()) {
            if (!isJSONNull(entry))
                result.append(replaceNSNull(entry));
        }
        return result;
    }
    default: return value;
    }
}

int jsonInt(const QVariant& value)
{
    return saturated<int>(integerFrom(value).value_or(0));
}

qint64 jsonInt64(const QVariant& value)
{
    return integerFrom(value).value_or(0);
}

double jsonDouble(const QVariant& value)
{
    return realFrom(value).value_or(0.0);
}

bool jsonBool(const QVariant& value)
{
    return boolFrom(value).value_or(false);
}

bool isJSONNull(const QVariant& value)
{
    return value.typeId() == QMetaType::Nullptr;
}

QVariant jsonNull()
{
    return QVariant::fromValue(nullptr);
}
