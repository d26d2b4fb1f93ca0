// Conversion between Qt variants and JSON that keeps the typed values the platform stores:
// booleans, 64-bit integers, doubles, texts, lists and dictionaries map to their JSON forms; bytes
// are written as {"$data": "<base64>"} and dates as {"$date": <ms since 1970>}.
#pragma once

#include <QJsonValue>
#include <QVariant>

// Returns an undefined QJsonValue for a variant that cannot be stored (sets *ok to false).
QJsonValue variantToJson(const QVariant& value, bool* ok = nullptr);
// Integral numbers come back as qint64, other numbers as double.
QVariant jsonToVariant(const QJsonValue& value);
