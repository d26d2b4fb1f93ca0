#include "Luvo/DataCollector/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

PlistPtr parse(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // Both files are XML as written here. The library aborts the process on a dictionary key with
    // a NUL inside, which a binary list can hold and XML cannot (no NUL byte is valid XML), and
    // keys have no reader that takes their length: anything else is refused before parsing.
    if (bytes.startsWith("bplist") || bytes.contains('\0'))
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

} // namespace

QByteArray propertyListOfRecords(const QList<CollectorRecord>& records)
{
    PlistPtr array(plist_new_array());
    for (const CollectorRecord& record : records) {
        plist_t dict = plist_new_dict();
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), plist_new_string(it.value().toUtf8().constData()));
        plist_array_append_item(static_cast<plist_t>(array.get()), dict);
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(array.get()), &xml, &length);
    const QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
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
