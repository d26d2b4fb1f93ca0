#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojPackObject.h"

#include <QMetaProperty>

QVariantMap LuvoEmojPackObject::savedFields() const
{
    QVariantMap fields;
    const QMetaObject* meta = metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.readOnGadget(this);
        switch (value.metaType().id()) {
        case QMetaType::Bool: fields.insert(QLatin1String(property.name()), value.toBool()); break;
        case QMetaType::Int: fields.insert(QLatin1String(property.name()), qint64(value.toInt())); break;
        case QMetaType::Float:
        case QMetaType::Double: fields.insert(QLatin1String(property.name()), value.toDouble()); break;
        case QMetaType::QString:
            if (!value.toString().isEmpty())
                fields.insert(QLatin1String(property.name()), value.toString());
            break;
        default: break;
        }
    }
    return fields;
}

void LuvoEmojPackObject::setSavedFields(const QVariantMap& fields)
{
    const QMetaObject* meta = metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = fields.value(QLatin1String(property.name()));
        if (!value.isValid())
            continue;
        const int wanted = property.metaType().id();
        const bool text = value.metaType().id() == QMetaType::QString;
        if ((wanted == QMetaType::QString) != text)
            continue; // a number where a text belongs, or the other way round
        QVariant converted = value;
        if (converted.convert(property.metaType()))
            property.writeOnGadget(this, converted);
    }
}
