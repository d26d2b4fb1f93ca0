#include "Luvo/CommonTools/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// How deep arrays and dictionaries nest in XML text, counted from their tags before the library
// parses them (roughly: a tag inside a comment counts too, which only refuses sooner).
int nestingOf(const QByteArray& xml)
{
    int depth = 0, deepest = 0;
    const char* const end = xml.constData() + xml.size();
    // Whether the tag name at `at` begins with `name` (most tags are keys and strings: the first
    // character tells them apart).
    const auto named = [end](const char* at, const char* name, size_t length) {
        return size_t(end - at) >= length && std::memcmp(at, name, length) == 0;
    };
    for (const char* at = xml.constData(); (at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at))));) {
        ++at;
        if (at < end && *at == '/') {
            if (named(at + 1, "array", 5) || named(at + 1, "dict", 4))
                --depth;
        } else if (named(at, "array", 5) || named(at, "dict", 4)) {
            const char* close = static_cast<const char*>(std::memchr(at, '>', size_t(end - at)));
            if (!close || close[-1] != '/')
                deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

PlistPtr parse(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // Both files are XML as written here. The library aborts the process on a dictionary key with
    // a NUL inside, which a binary list can hold and XML cannot (no NUL byte is valid XML), and
    // keys have no reader that takes their length: anything else is refused before parsing.
    if (bytes.startsWith("bplist") || std::memchr(bytes.constData(), 0, size_t(bytes.size())))
        return nullptr;
    // The library's reader recurses per level.
    if (nestingOf(bytes) > kMaxPropertyListDepth + 1)
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return PlistPtr(root);
}

// A value the records keep: a text or a whole number; nullopt for any other kind. Strings are
// read with their length, since the library's copying accessor aborts the process on a NUL
// inside one; such a string marks the file `damaged`.
std::optional<QString> textOf(plist_t node, bool& damaged)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        if (value && std::memchr(value, 0, size_t(length))) {
            damaged = true;
            return std::nullopt;
        }
        return QString::fromUtf8(value, value ? qsizetype(length) : 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QString::number(value);
    }
    default: return std::nullopt;
    }
}

std::optional<QMap<QString, QString>> dictionaryOf(plist_t node, bool& damaged)
{
    if (!node || plist_get_node_type(node) != PLIST_DICT)
        return std::nullopt;
    QMap<QString, QString> out;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    while (iter) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!key)
            break;
        if (const std::optional<QString> text = textOf(value, damaged))
            out.insert(QString::fromUtf8(key), *text);
        std::free(key);
    }
    std::free(iter);
    if (damaged)
        return std::nullopt;
    return out;
}

// The rows of a list repeat the same few dictionary keys: each distinct key is converted once per
// file, not once per row. Only the first kMaxKeys distinct keys are kept.
class KeyNames {
public:
    QString nameOf(const char* key)
    {
        for (const auto& [bytes, name] : names_) {
            if (std::strcmp(bytes.c_str(), key) == 0)
                return name;
        }
        QString name = QString::fromUtf8(key);
        if (names_.size() < kMaxKeys)
            names_.emplace_back(key, name);
        return name;
    }
    const QByteArray& bytesOf(const QString& key)
    {
        for (const auto& [name, bytes] : keys_) {
            if (name == key)
                return bytes;
        }
        if (keys_.size() >= kMaxKeys)
            keys_.pop_back();
        keys_.emplace_back(key, key.toUtf8());
        return keys_.back().second;
    }

private:
    static constexpr size_t kMaxKeys = 64;
    std::vector<std::pair<std::string, QString>> names_;
    std::vector<std::pair<QString, QByteArray>> keys_;
};

// Dates count seconds from 2001-01-01 UTC.
constexpr qint64 kDateEpochSecs = 978307200;

QByteArray xmlOf(plist_t node)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    const QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

// The library keeps one integer kind, written signed unless a mark it sets only when reading says
// otherwise: a number above the signed range is made from its text, and told apart from a
// negative one by its text.
plist_t largeUnsignedNode(quint64 value)
{
    const QByteArray xml = "<plist version=\"1.0\"><integer>" + QByteArray::number(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_memory(xml.constData(), uint32_t(xml.size()), &node);
    return node;
}

QVariant integerOf(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    if (value <= uint64_t(std::numeric_limits<qint64>::max()))
        return QVariant(qint64(value));
    if (xmlOf(node).contains("<integer>-"))
        return QVariant(qint64(value));
    return QVariant(quint64(value));
}

bool hasNul(const QString& text)
{
    return text.contains(QChar(0));
}

plist_t nodeOf(const QVariant& value, int depth, KeyNames& keys)
{
    if (depth > kMaxPropertyListDepth)
        return nullptr;
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        return hasNul(text) ? nullptr : plist_new_string(text.toUtf8().constData());
    }
    case QMetaType::Bool: return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong: return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        return number > quint64(std::numeric_limits<qint64>::max()) ? largeUnsignedNode(number)
                                                                    : plist_new_uint(number);
    }
    case QMetaType::Float:
    case QMetaType::Double: return plist_new_real(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return nullptr;
        const qint64 ms = time.toMSecsSinceEpoch() - kDateEpochSecs * 1000;
        const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (secs < std::numeric_limits<int32_t>::min() || secs > std::numeric_limits<int32_t>::max())
            return nullptr;
        return plist_new_date(int32_t(secs), int32_t((ms - secs * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_t child = nodeOf(item, depth + 1, keys);
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = hasNul(it.key()) ? nullptr : nodeOf(it.value(), depth + 1, keys);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, keys.bytesOf(it.key()).constData(), child);
        }
        return dict;
    }
    default: return nullptr;
    }
}

std::optional<QVariant> valueOf(plist_t node, int depth, KeyNames& keys)
{
    if (!node || depth > kMaxPropertyListDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        bool damaged = false;
        std::optional<QString> text = textOf(node, damaged);
        if (!text)
            return std::nullopt;
        return QVariant(*text);
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return QVariant(flag != 0);
    }
    case PLIST_UINT: return integerOf(node);
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return QVariant(number);
    }
    case PLIST_DATE: {
        int32_t secs = 0, usecs = 0;
        plist_get_date_val(node, &secs, &usecs);
        const qint64 ms = (kDateEpochSecs + secs) * 1000 + usecs / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(qsizetype(count));
        for (uint32_t i = 0; i < count; ++i) {
            std::optional<QVariant> item = valueOf(plist_array_get_item(node, i), depth + 1, keys);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        bool refused = false;
        while (iter && !refused) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iter, &key, &child);
            if (!key)
                break;
            // Keys come in order in the files written here: each one goes straight to the end.
            if (std::optional<QVariant> item = valueOf(child, depth + 1, keys))
                map.insert(map.cend(), keys.nameOf(key), std::move(*item));
            else
                refused = true;
            std::free(key);
        }
        std::free(iter);
        if (refused)
            return std::nullopt;
        return QVariant(map);
    }
    default: return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> propertyListOfValue(const QVariant& value)
{
    KeyNames keys;
    const PlistPtr root(nodeOf(value, 0, keys));
    if (!root)
        return std::nullopt;
    return xmlOf(static_cast<plist_t>(root.get()));
}

std::optional<QVariant> valueOfPropertyList(const QByteArray& bytes)
{
    const PlistPtr root = parse(bytes);
    KeyNames keys;
    return valueOf(static_cast<plist_t>(root.get()), 0, keys);
}

QByteArray propertyListOfRecords(const QList<CollectorRecord>& records)
{
    PlistPtr array(plist_new_array());
    for (const CollectorRecord& record : records) {
        plist_t dict = plist_new_dict();
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), plist_new_string(it.value().toUtf8().constData()));
        plist_array_append_item(static_cast<plist_t>(array.get()), dict);
    }
    return xmlOf(static_cast<plist_t>(array.get()));
}

std::optional<QList<CollectorRecord>> recordsOfPropertyList(const QByteArray& bytes)
{
    const PlistPtr root = parse(bytes);
    const auto node = static_cast<plist_t>(root.get());
    if (!node || plist_get_node_type(node) != PLIST_ARRAY)
        return std::nullopt;
    QList<CollectorRecord> records;
    const uint32_t count = plist_array_get_size(node);
    records.reserve(qsizetype(count));
    bool damaged = false;
    for (uint32_t i = 0; i < count && !damaged; ++i) {
        if (std::optional<QMap<QString, QString>> record = dictionaryOf(plist_array_get_item(node, i), damaged))
            records.append(*record);
    }
    if (damaged)
        return std::nullopt;
    return records;
}

std::optional<QMap<QString, QString>> dictionaryOfPropertyList(const QByteArray& bytes)
{
    const PlistPtr root = parse(bytes);
    bool damaged = false;
    return dictionaryOf(static_cast<plist_t>(root.get()), damaged);
}
