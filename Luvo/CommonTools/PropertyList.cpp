#include "Luvo/CommonTools/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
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

private:
    static constexpr size_t kMaxKeys = 64;
    std::vector<std::pair<std::string, QString>> names_;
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
// otherwise: a number above the signed range is told apart from a negative one by its text.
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

// Writes XML property lists straight from the values, byte for byte as libplist's own writer lays
// them out (a tab per level, `<string></string>` for an empty text, `<array/>` and `<dict/>` for
// empty ones, reals as "%.17g", only `<`, `>` and `&` escaped): building the library's tree first
// and serialising it cost more than the rest of a full summary-cache merge.
class XmlWriter {
public:
    XmlWriter() { out_.resize(64 * 1024); }

    bool write(const QVariant& value)
    {
        append(kProlog);
        if (!node(value, 0))
            return false;
        append("</plist>\n");
        return true;
    }
    QByteArray take()
    {
        out_.resize(used_);
        return std::move(out_);
    }

private:
    static constexpr std::string_view kProlog =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";

    char* reserve(qsizetype more)
    {
        if (used_ + more > out_.size())
            out_.resize(std::max(out_.size() * 2, used_ + more));
        return out_.data() + used_;
    }
    void append(std::string_view text)
    {
        std::memcpy(reserve(qsizetype(text.size())), text.data(), text.size());
        used_ += qsizetype(text.size());
    }
    void indent(int depth)
    {
        std::memset(reserve(depth), '\t', size_t(depth));
        used_ += depth;
    }
    // `<tag>text</tag>` and a line end, at `depth`.
    void element(int depth, std::string_view tag, std::string_view text)
    {
        indent(depth);
        char* at = reserve(qsizetype(2 * tag.size() + text.size() + 6));
        *at++ = '<';
        at = std::copy(tag.begin(), tag.end(), at);
        *at++ = '>';
        at = std::copy(text.begin(), text.end(), at);
        *at++ = '<';
        *at++ = '/';
        at = std::copy(tag.begin(), tag.end(), at);
        *at++ = '>';
        *at++ = '\n';
        used_ = at - out_.data();
    }

    // The text as escaped UTF-8 at the end of the output; false for a NUL inside.
    bool escaped(QStringView text)
    {
        // At most three bytes per UTF-16 unit, or five for an escaped ASCII one.
        char* at = reserve(5 * text.size());
        const char16_t* in = text.utf16();
        const char16_t* const end = in + text.size();
        while (in < end) {
            const char16_t c = *in++;
            if (c < 0x80) {
                switch (c) {
                case 0: return false;
                case '<': at = std::copy_n("&lt;", 4, at); break;
                case '>': at = std::copy_n("&gt;", 4, at); break;
                case '&': at = std::copy_n("&amp;", 5, at); break;
                default: *at++ = char(c);
                }
            } else if (c < 0x800) {
                *at++ = char(0xc0 | (c >> 6));
                *at++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isSurrogate(c)) {
                if (!QChar::isHighSurrogate(c) || in == end || !QChar::isLowSurrogate(*in)) {
                    // A lone half: written as Qt's own conversion writes it.
                    used_ = at - out_.data();
                    return escapedLoneSurrogates(QStringView(in - 1, end));
                }
                const char32_t u = QChar::surrogateToUcs4(c, *in++);
                *at++ = char(0xf0 | (u >> 18));
                *at++ = char(0x80 | ((u >> 12) & 0x3f));
                *at++ = char(0x80 | ((u >> 6) & 0x3f));
                *at++ = char(0x80 | (u & 0x3f));
            } else {
                *at++ = char(0xe0 | (c >> 12));
                *at++ = char(0x80 | ((c >> 6) & 0x3f));
                *at++ = char(0x80 | (c & 0x3f));
            }
        }
        used_ = at - out_.data();
        return true;
    }
    bool escapedLoneSurrogates(QStringView text)
    {
        const QByteArray utf8 = text.toUtf8();
        for (const char c : utf8) {
            switch (c) {
            case 0: return false;
            case '<': append("&lt;"); break;
            case '>': append("&gt;"); break;
            case '&': append("&amp;"); break;
            default: *reserve(1) = c; ++used_;
            }
        }
        return true;
    }
    bool textElement(int depth, std::string_view tag, QStringView text)
    {
        indent(depth);
        append("<");
        append(tag);
        append(">");
        if (!escaped(text))
            return false;
        append("</");
        append(tag);
        append(">\n");
        return true;
    }

    // A dictionary key's `<key>…</key>` line without its indent; each distinct key is escaped once
    // per file. The rows of a list repeat the same keys in the same order: the search starts after
    // the last key found. nullptr for a key holding a NUL.
    const QByteArray* keyLine(const QString& key)
    {
        const size_t count = keys_.size();
        for (size_t n = 0; n < count; ++n) {
            const size_t i = (lastKey_ + 1 + n) % count;
            if (keys_[i].first == key) {
                lastKey_ = i;
                return &keys_[i].second;
            }
        }
        const qsizetype start = used_;
        if (!textElement(0, "key", key))
            return nullptr;
        QByteArray line(out_.constData() + start, used_ - start);
        used_ = start;
        if (keys_.size() >= kMaxKeys) {
            scratchKey_ = std::move(line);
            return &scratchKey_;
        }
        keys_.emplace_back(key, std::move(line));
        lastKey_ = keys_.size() - 1;
        return &keys_.back().second;
    }

    void integer(int depth, qint64 value)
    {
        char text[24];
        element(depth, "integer",
                std::string_view(text, size_t(std::to_chars(text, text + sizeof text, value).ptr - text)));
    }
    void unsignedInteger(int depth, quint64 value)
    {
        char text[24];
        element(depth, "integer",
                std::string_view(text, size_t(std::to_chars(text, text + sizeof text, value).ptr - text)));
    }
    void real(int depth, double value)
    {
        char text[40];
        std::string_view written;
        if (std::isnan(value))
            written = "nan";
        else if (std::isinf(value))
            written = value > 0 ? "+infinity" : "-infinity";
        else if (value == 0.0)
            written = "0.0";
        else
            written = std::string_view(
                text,
                size_t(std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr - text));
        element(depth, "real", written);
    }
    bool date(int depth, const QDateTime& time)
    {
        if (!time.isValid())
            return false;
        const qint64 ms = time.toMSecsSinceEpoch() - kDateEpochSecs * 1000;
        const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (secs < std::numeric_limits<int32_t>::min() || secs > std::numeric_limits<int32_t>::max())
            return false;
        // Seconds and microseconds as one real, cut toward zero, as the library keeps and writes them.
        const double real = double(secs) + double((ms - secs * 1000) * 1000) / 1000000;
        const time_t shown = time_t(qint64(real) + kDateEpochSecs);
        struct tm parts {};
        char text[24];
        if (!gmtime_r(&shown, &parts))
            return false;
        const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
        element(depth, "date", std::string_view(text, length));
        return true;
    }

    bool node(const QVariant& value, int depth)
    {
        if (depth > kMaxPropertyListDepth)
            return false;
        switch (value.metaType().id()) {
        case QMetaType::QString: return textElement(depth, "string", *static_cast<const QString*>(value.constData()));
        case QMetaType::Bool:
            indent(depth);
            append(value.toBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case QMetaType::Int:
        case QMetaType::LongLong: integer(depth, value.toLongLong()); return true;
        case QMetaType::UInt:
        case QMetaType::ULongLong: unsignedInteger(depth, value.toULongLong()); return true;
        case QMetaType::Float:
        case QMetaType::Double: real(depth, value.toDouble()); return true;
        case QMetaType::QDateTime: return date(depth, value.toDateTime());
        case QMetaType::QStringList: {
            const auto& list = *static_cast<const QStringList*>(value.constData());
            return container(depth, "array", list.isEmpty(), [&] {
                return std::all_of(list.cbegin(), list.cend(), [&](const QString& text) {
                    return depth + 1 <= kMaxPropertyListDepth && textElement(depth + 1, "string", text);
                });
            });
        }
        case QMetaType::QVariantList: {
            const auto& list = *static_cast<const QVariantList*>(value.constData());
            return container(depth, "array", list.isEmpty(), [&] {
                return std::all_of(list.cbegin(), list.cend(),
                                   [&](const QVariant& item) { return node(item, depth + 1); });
            });
        }
        case QMetaType::QVariantMap: {
            const auto& map = *static_cast<const QVariantMap*>(value.constData());
            return container(depth, "dict", map.isEmpty(), [&] {
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    const QByteArray* line = keyLine(it.key());
                    if (!line)
                        return false;
                    indent(depth + 1);
                    append(std::string_view(line->constData(), size_t(line->size())));
                    if (!node(it.value(), depth + 1))
                        return false;
                }
                return true;
            });
        }
        default: return false;
        }
    }
    template <typename Children>
    bool container(int depth, std::string_view tag, bool empty, Children children)
    {
        indent(depth);
        append("<");
        append(tag);
        if (empty) {
            append("/>\n");
            return true;
        }
        append(">\n");
        if (!children())
            return false;
        indent(depth);
        append("</");
        append(tag);
        append(">\n");
        return true;
    }

    static constexpr size_t kMaxKeys = 64;
    QByteArray out_;
    qsizetype used_ = 0;
    std::vector<std::pair<QString, QByteArray>> keys_;
    size_t lastKey_ = 0;
    QByteArray scratchKey_;
};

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
    XmlWriter writer;
    if (!writer.write(value))
        return std::nullopt;
    return writer.take();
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
