// Property lists read and written through libplist, as XML. Values are texts, whole and real
// numbers, booleans, dates, arrays and dictionaries, nested; the collector's files are an array of
// dictionaries of strings (the record file) and a dictionary (the page-id table). Qt Core only;
// any thread.
//
//   const std::optional<QByteArray> xml = propertyListOfValue(QVariantMap{{"ids", QVariantList{1, 2}}});
//   const std::optional<QVariant> back = valueOfPropertyList(*xml);
//
// Reading refuses binary lists and any NUL byte before parsing (the library aborts the process on
// a key holding one), strings holding a NUL, kinds other than the above, and nesting deeper than
// kMaxPropertyListDepth.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

inline constexpr int kMaxPropertyListDepth = 32;

// The value as an XML property list: QString, bool, whole numbers (qint64 and quint64 ranges),
// double, QDateTime (1933 to 2069; XML keeps whole seconds), QVariantList / QStringList, QVariantMap.
// nullopt for any other kind, a text or key holding a NUL, a date out of range, or too deep.
std::optional<QByteArray> propertyListOfValue(const QVariant& value);
// The value of an XML property list with the types above (whole numbers as qint64, or quint64
// above its range; dates in UTC); nullopt when refused.
std::optional<QVariant> valueOfPropertyList(const QByteArray& bytes);

using CollectorRecord = QMap<QString, QString>;

// XML property list of an array of string dictionaries.
QByteArray propertyListOfRecords(const QList<CollectorRecord>& records);
// The records of an XML property-list array; nullopt when the bytes are not one (a binary list
// included) or hold a NUL.
// Entries that are not dictionaries, and values that are not strings or integers, are skipped.
std::optional<QList<CollectorRecord>> recordsOfPropertyList(const QByteArray& bytes);
// A dictionary's string and integer values as texts; nullopt when the bytes are not a dictionary.
std::optional<QMap<QString, QString>> dictionaryOfPropertyList(const QByteArray& bytes);
