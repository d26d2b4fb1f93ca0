// JSON read with json-parser, a parser independent of the Qt one the code under test uses, so
// tests can check what the code writes without trusting its own reader. Values come as the
// QVariant shapes the code uses: QVariantMap, QVariantList, qlonglong, double, bool, QString; a
// JSON null becomes `nullValue`.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// `text` as one JSON value; invalid when it does not parse.
QVariant readJsonIndependently(const QString& text, const QVariant& nullValue = {});

// A JSON object, its members in the order they stand; empty when `text` is not one JSON object.
std::optional<QList<QPair<QString, QVariant>>> orderedObject(const QString& text, const QVariant& nullValue = {});
