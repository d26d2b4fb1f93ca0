// Helpers shared by the model tests: field access by name and an independent JSON reader.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include <QVariant>

#include <ostream>

// The value of `object`'s declared field `name` (the class's or an ancestor's).
QVariant fieldOf(const LuvoObject& object, const char* name);

// `text` read with json-parser into the same QVariant shapes the mapping uses (QVariantMap,
// QVariantList, qlonglong, double, bool, QString, the JSON null); invalid when it does not parse.
QVariant parseIndependently(const QString& text);

// Readable values in test failures.
void PrintTo(const QVariant& value, std::ostream* os);
