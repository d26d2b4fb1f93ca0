// Records a server should never send, made from good ones: every number and text replaced by one
// kind of hostile value, while the ids that tie records together and the picture addresses stay
// (so the server still finds what it serves and the pictures still load).
//
//   for (const HostileValues& kind : hostileValueKinds())
//       serve(replaceLeaves(seedRecord, kind.leaf));
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

using HostileLeaf = std::function<QJsonValue(const QJsonValue&)>;

// Keys whose values stay as they are: ids, picture paths and addresses.
inline bool keepsHostileLeaf(const QString& key)
{
    static const char* const kKept[] = {"Id", "path", "Path", "URL", "Url", "url", "FileName", "Prefix"};
    for (const char* part : kKept) {
        if (key.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

inline QJsonValue replaceLeaves(const QJsonValue& value, const HostileLeaf& leaf, const QString& key = {})
{
    if (keepsHostileLeaf(key))
        return value;
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = replaceLeaves(it.value(), leaf, it.key());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = replaceLeaves(array.at(i), leaf, key);
        return array;
    }
    return leaf(value);
}

struct HostileValues {
    const char* name;
    HostileLeaf leaf;
    QString text; // the text every text became; null when texts stayed or became something else
};

inline QString hostileMarkup()
{
    return QStringLiteral("<img src=x onerror=alert(1)><b>粗</b>%s%n");
}

// Numbers past any integer's range either way and just past 32 bits, texts of a hundred thousand
// characters, markup, kinds swapped, nulls, lists and objects for values.
inline QList<HostileValues> hostileValueKinds()
{
    const auto numbers = [](double n) { return [n](const QJsonValue& v) { return v.isDouble() ? QJsonValue(n) : v; }; };
    const auto texts = [](const QString& text) {
        return [text](const QJsonValue& v) { return v.isString() ? QJsonValue(text) : v; };
    };
    return {
        {"numbers past any integer", numbers(1e300), {}},
        {"numbers far below zero", numbers(-1e300), {}},
        {"numbers just past 32 bits", numbers(-2147483649.0), {}},
        {"long texts", texts(QString(100'000, QChar(0x9E7F))), {}},
        {"markup", texts(hostileMarkup()), hostileMarkup()},
        {"texts for numbers and numbers for texts",
         [](const QJsonValue& v) { return v.isDouble()   ? QJsonValue("12abc")
                                          : v.isString() ? QJsonValue(7)
                                                         : v; },
         {}},
        {"nulls", [](const QJsonValue&) { return QJsonValue(QJsonValue::Null); }, {}},
        {"lists and objects for values",
         [](const QJsonValue& v) {
             return v.isDouble() ? QJsonValue(QJsonArray{1, 2}) : QJsonValue(QJsonObject{{"a", 1}});
         },
         {}},
    };
}
