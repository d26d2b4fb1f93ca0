// The property-list files of the collector, read and written through libplist: the record file
// (an array of dictionaries of strings) and the page-id table (a dictionary).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

using CollectorRecord = QMap<QString, QString>;

// XML property list of an array of string dictionaries.
QByteArray propertyListOfRecords(const QList<CollectorRecord>& records);
// The records of an XML property-list array; nullopt when the bytes are not one (a binary list
// included) or hold a NUL.
// Entries that are not dictionaries, and values that are not strings or integers, are skipped.
std::optional<QList<CollectorRecord>> recordsOfPropertyList(const QByteArray& bytes);
// A dictionary's string and integer values as texts; nullopt when the bytes are not a dictionary.
std::optional<QMap<QString, QString>> dictionaryOfPropertyList(const QByteArray& bytes);
