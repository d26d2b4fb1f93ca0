/*
 * Reads record fields by name through Qt's meta-object system, parses JSON with a reader separate
 * from the mapping's own, and prints QVariants in test failures.
 */
#include "tests/models/model_test_support.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "tests/support/independent_json.h"

#include <QJsonDocument>
#include <QMetaProperty>

QVariant fieldOf(const LuvoObject& object, const char* name)
{
    const QMetaObject* cls = object.metaObject();
    const int index = cls->indexOfProperty(name);
    // A wrong name gives a telling text, so the comparison fails with its cause.
    if (index < 0)
        return QStringLiteral("<no field %1>").arg(QLatin1String(name));
    return cls->property(index).readOnGadget(&object);
}

QVariant parseIndependently(const QString& text)
{
    return readJsonIndependently(text, jsonNull());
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
    // QJsonDocument holds an array or object at the top, so a 5 is wrapped and prints as [5].
    const QJsonDocument document = QJsonDocument::fromVariant(QVariantList{value});
    *os << value.typeName() << " " << document.toJson(QJsonDocument::Compact).constData();
}
