// JSON text <-> objects by the names of their declared fields.
//
// JSON values are held in QVariants: an object is a QVariantMap, an array a QVariantList, a
// text a QString, a number a qlonglong (integers that fit 64 bits) or a double, true/false a
// bool, and null a QVariant holding std::nullptr_t (see isJSONNull). An invalid QVariant is
// "nothing" (nil).
//
// How a JSON value fills a field, by the field's type:
//   int, qint64, bool    a number (a fraction is cut toward zero; a value out of the field's
//                        range saturates), true/false, or a text by its leading decimal
//                        value; a boolean from a text is set when the text starts with
//                        Y, y, T, t or a digit 1-9 after blanks, a sign and zeros
//   double, float        a number or true/false, or a text by its leading numeric value
//   QString              a text; a number becomes its decimal text
//   QVariantList         an array; QStringList takes an array too (entries as texts)
//   QVariantMap          an object
//   QVariant             any value, stored as it comes
// Anything else (a record or picture field, or a value of another kind for the field's type)
// leaves the field as it was; so do a missing key and a null value. Keys that name no field
// are ignored.
//
// The operations keep no state and may run on any thread; one object must not be filled or
// read on two threads at once.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <type_traits>

// The text parsed as JSON: a QVariantMap or a QVariantList. Nothing for an empty text, a text
// that is not JSON, and a lone value at the top level (a number, a text, null).
QVariant JSONValue(const QString& text);

// Fills the declared fields of `object`'s class and its ancestors from `dic` by name.
void setJSONObjectValue(const QVariantMap& dic, LuvoObject& object);
// Parses `text` with JSONValue and fills `object` when it gives an object; otherwise (an array,
// not JSON) leaves `object` untouched.
void setJSONObjectValue(const QString& text, LuvoObject& object);

// Fills the fields declared by `cls` and by each of its ancestors.
void setObjectFromAllClass(const QVariantMap& dic, LuvoObject& object, const QMetaObject* cls);
// Fills the fields that `cls` itself declares.
void setObjectFromClass(const QVariantMap& dic, LuvoObject& object, const QMetaObject* cls);

// A copy of `value` without null values: dictionaries lose the keys whose value is null,
// arrays the null entries, at every depth. Any other value comes back unchanged.
QVariant replaceNSNull(const QVariant& value);

// One JSON value read as a number the way the mapping fills a field of that type: a number as
// it is (a fraction cut toward zero for integers, out-of-range values saturated), true/false as
// 1/0, a text by its leading value; anything else gives 0 (false).
int jsonInt(const QVariant& value);
qint64 jsonInt64(const QVariant& value);
double jsonDouble(const QVariant& value);
bool jsonBool(const QVariant& value);

// True for the JSON null (as JSONValue gives it).
bool isJSONNull(const QVariant& value);

// The JSON null, for building JSON values by hand.
QVariant jsonNull();

// The records of class T in a list field (a reply's "roomList", a frame's "seatList"): each JSON
// object entry fills a new T by its declared fields, an entry that already holds a record of
// class T is taken as it is, and any other entry (a number, a text, null) is skipped.
template <class T>
QList<std::shared_ptr<T>> recordsOf(const QVariantList& entries)
{
    static_assert(std::is_base_of_v<LuvoObject, T>, "records are LuvoObject classes");
    QList<std::shared_ptr<T>> records;
    records.reserve(entries.size());
    for (const QVariant& entry : entries) {
        if (std::shared_ptr<T> record = recordCast<T>(entry)) {
            records.append(std::move(record));
        } else if (entry.typeId() == QMetaType::QVariantMap) {
            auto filled = std::make_shared<T>();
            setJSONObjectValue(entry.toMap(), *filled);
            records.append(std::move(filled));
        }
    }
    return records;
}
