/*
 * Collects request fields through chained calls and turns them into one signed JSON text. The
 * adding methods store each field in two ready-made forms, so build only joins pieces, once in
 * sorted order for the signature and once in listed order for the JSON.
 */
#include "Luvo/LuvoRequesHTTPMoble/Request/SignedText.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

const QString kNullText = QStringLiteral("(null)");

// A text as a JSON text, quoted and escaped by the JSON writer.
QString jsonText(const QString& value)
{
    // The value is wrapped in a one-element array to make a complete document: a"b becomes
    // ["a\"b"], and cutting the first and last byte leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2)); // strip the brackets
}

} // namespace

SignedText& SignedText::number(const char* name, qint64 value)
{
    const QString digits = QString::number(value);
    fields_.append({QString::fromLatin1(name), digits, digits});
    return *this;
}

SignedText& SignedText::text(const char* name, const QString& value)
{
    return text(name, value, value);
}

SignedText& SignedText::text(const char* name, const QString& value, const QString& signedValue)
{
    fields_.append({QString::fromLatin1(name), jsonText(value.isNull() ? kNullText : value),
                    signedValue.isNull() ? kNullText : signedValue});
    return *this;
}

SignedText& SignedText::credential(const char* name, const QString& value)
{
    // Only a null value counts as missing; an empty one is sent as it is.
    if (value.isNull() && missing_.isNull())
        missing_ = QString::fromLatin1(name);
    return text(name, value);
}

EncodedRequestText SignedText::build(const QString& prefix) const
{
    using Form = EncodedRequestText::Form;
    if (!missing_.isNull())
        return {Form::Refused, missing_};

    QList<const Field*> sorted;
    for (const Field& field : fields_)
        sorted.append(&field);
    // Stable, so names equal but for case keep their listed order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Field* x, const Field* y) {
        return QString::compare(x->name, y->name, Qt::CaseInsensitive) < 0;
    });
    QString signature;
    for (const Field* field : sorted)
        signature += field->name + u':' + field->signed_;
    const QString sv = HttpRequestEncoder::encodeParamWithKey(signature);
    if (sv.isNull())
        return {Form::Refused, QStringLiteral("sv")};

    QString text = prefix + u'{';
    // The comma after each field is valid because sv always follows.
    for (const Field& field : fields_)
        text += u'"' + field.name + QStringLiteral("\":") + field.json + u',';
    text += QStringLiteral("\"sv\":\"") + sv + QStringLiteral("\"}");
    return {Form::Signed, text};
}
