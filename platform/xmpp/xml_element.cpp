/*
 * Builds, reads and prints a tree of XML elements. An element keeps its children and its text in
 * one ordered list, where a node with a null element is text, so mixed content keeps its order.
 * parse() fills such a tree from bytes, and XMLString() writes it out through print(), which
 * passes the namespace in force down to the children. Lookups hand out the tree's own shared
 * elements, so a change to one shows in the tree; copy() makes an independent one.
 */
#include "platform/xmpp/xml_element.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Reads an optional sign and the digits after it, and ignores the rest: "12px" gives 12, "-7"
// gives -7, and "abc" or an empty text gives 0.
qint64 leadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    qint64 value = 0;
    for (; i < t.size() && t[i].isDigit(); ++i) {
        // Stops while value * 10 + 9 still fits in a qint64, since signed overflow is undefined.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        value = value * 10 + (t[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

XmlElement::XmlElement(QString name, QString xmlns) : name_(std::move(name)), xmlns_(std::move(xmlns))
{}

XmlElementPtr XmlElement::element(const QString& name, const QString& xmlns)
{
    return std::make_shared<XmlElement>(name, xmlns);
}

XmlElementPtr XmlElement::parse(const QByteArray& text, QString* error)
{
    auto fail = [error](const QString& why) -> XmlElementPtr {
        if (error)
            *error = why;
        return nullptr;
    };
    if (text.size() > kMaxTextBytes)
        return fail(QStringLiteral("too large"));
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(true);
    XmlElementPtr root;
    // The path from the root to the element being read; its last entry receives the next child or
    // text.
    std::vector<XmlElementPtr> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Without a DTD a document cannot declare entities of its own, so a short text cannot
        // expand into a huge one.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference: return fail(QStringLiteral("declarations are not accepted"));
        case QXmlStreamReader::StartElement: {
            // Counts the ancestors already open. The limit also bounds the recursion of print(),
            // stringValue() and copy() on a parsed tree.
            if (int(open.size()) >= kMaxDepth)
                return fail(QStringLiteral("too deep"));
            if (open.empty() && root)
                return fail(QStringLiteral("more than one element"));
            // name() is the local name: <p:b xmlns:p="urn:x"/> becomes name b with namespace
            // urn:x, and the prefix is dropped. Attributes keep their prefix, so xml:lang is
            // looked up under that full name.
            auto element = XmlElement::element(reader.name().toString(), reader.namespaceUri().toString());
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->attributes_.append({a.qualifiedName().toString(), a.value().toString()});
            if (open.empty())
                root = element;
            else
                open.back()->addChild(element);
            open.push_back(element);
            break;
        }
        // The reader reports an unmatched end tag as an error instead of this token, so open has
        // an entry here.
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->nodes_.push_back({nullptr, reader.text().toString()});
            else if (!reader.isWhitespace())
                return fail(QStringLiteral("text outside the element"));
            break;
        default: break;
        }
    }
    // An error also ends the loop, so a cut-off document gets here with a partly built root, which
    // must not be returned.
    if (reader.hasError())
        return fail(reader.errorString());
    if (!root)
        return fail(QStringLiteral("no element"));
    return root;
}

void XmlElement::addAttribute(const QString& name, const QString& value)
{
    for (auto& a : attributes_) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    attributes_.append({name, value});
}

void XmlElement::addAttribute(const QString& name, qint64 value)
{
    addAttribute(name, QString::number(value));
}

void XmlElement::removeAttribute(const QString& name)
{
    attributes_.removeIf([&](const QPair<QString, QString>& a) { return a.first == name; });
}

// Relies on attributeStringValue() returning null only for a missing attribute; one with an empty
// value still counts as present.
bool XmlElement::hasAttribute(const QString& name) const
{
    return !attributeStringValue(name).isNull();
}

QString XmlElement::attributeStringValue(const QString& name) const
{
    for (const auto& a : attributes_) {
        if (a.first == name)
            return a.second.isNull() ? QStringLiteral("") : a.second;
    }
    return {};
}

// Clamps instead of wrapping: "3000000000" gives 2147483647.
int XmlElement::attributeIntValue(const QString& name) const
{
    return int(std::clamp<qint64>(attributeInt64Value(name), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

qint64 XmlElement::attributeInt64Value(const QString& name) const
{
    return leadingInteger(attributeStringValue(name));
}

double XmlElement::attributeDoubleValue(const QString& name) const
{
    bool ok = false;
    const double value = attributeStringValue(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// "TRUE", "yes", "1" and "-1" are true; "no", "0", an empty value and a missing attribute are
// false.
bool XmlElement::attributeBoolValue(const QString& name) const
{
    const QString v = attributeStringValue(name).trimmed().toLower();
    return v == u"true" || v == u"yes" || leadingInteger(v) != 0;
}

QVariantMap XmlElement::attributesAsDictionary() const
{
    QVariantMap map;
    for (const auto& a : attributes_)
        map.insert(a.first, a.second);
    return map;
}

// The child is shared, not copied, and a null one is ignored. An element must not end up beneath
// itself, because the walks over the tree recurse without checking for it.
void XmlElement::addChild(const XmlElementPtr& child)
{
    if (child)
        nodes_.push_back({child, {}});
}

// Drops the child elements as well as the old text. The one text node stays even when empty, so
// the element then prints as <a></a> and not <a/>.
void XmlElement::setStringValue(const QString& text)
{
    nodes_.clear();
    nodes_.push_back({nullptr, text});
}

// Looks at direct children only and returns the first match; an empty `xmlns` accepts any
// namespace. A child built without a namespace is not found by its parent's, since that is worked
// out only while printing.
XmlElementPtr XmlElement::elementForName(const QString& name, const QString& xmlns) const
{
    for (const Node& n : nodes_) {
        if (n.element && n.element->name_ == name && (xmlns.isEmpty() || n.element->xmlns_ == xmlns))
            return n.element;
    }
    return nullptr;
}

QList<XmlElementPtr> XmlElement::elementsForName(const QString& name) const
{
    QList<XmlElementPtr> found;
    for (const Node& n : nodes_) {
        if (n.element && n.element->name_ == name)
            found.append(n.element);
    }
    return found;
}

QList<XmlElementPtr> XmlElement::children() const
{
    QList<XmlElementPtr> found;
    for (const Node& n : nodes_) {
        if (n.element)
            found.append(n.element);
    }
    return found;
}

XmlElementPtr XmlElement::firstChild() const
{
    const auto all = children();
    return all.isEmpty() ? nullptr : all.first();
}

XmlElementPtr XmlElement::lastChild() const
{
    const auto all = children();
    return all.isEmpty() ? nullptr : all.last();
}

void XmlElement::removeElementsForName(const QString& name)
{
    std::erase_if(nodes_, [&](const Node& n) { return n.element && n.element->name_ == name; });
}

void XmlElement::replaceChild(const XmlElementPtr& old, const XmlElementPtr& replacement)
{
    for (Node& n : nodes_) {
        if (n.element == old)
            n.element = replacement;
    }
}

// Joins the text of the whole subtree in document order: <a>x<b>y</b>z</a> gives "xyz".
QString XmlElement::stringValue() const
{
    QString text;
    for (const Node& n : nodes_)
        text += n.element ? n.element->stringValue() : n.text;
    return text;
}

// Works on whole code points, so a character stored as a surrogate pair is tested as one. Both
// quote marks are escaped because attribute values and text share this function.
QString XmlElement::escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (!allowedInXml(c))
            continue;
        switch (c) {
        case U'&': out += QStringLiteral("&amp;"); break;
        case U'<': out += QStringLiteral("&lt;"); break;
        case U'>': out += QStringLiteral("&gt;"); break;
        case U'"': out += QStringLiteral("&quot;"); break;
        case U'\'': out += QStringLiteral("&apos;"); break;
        default: out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

// Makes a single pass, so "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
QString XmlElement::unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const qsizetype end = text.indexOf(u';', i);
        // With no semicolon near enough this is a plain ampersand, and it is kept as it stands.
        if (end < 0 || end - i > 12) {
            out += text[i];
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, end - i - 1);
        char32_t c = 0;
        if (name == u"amp")
            c = U'&';
        else if (name == u"lt")
            c = U'<';
        else if (name == u"gt")
            c = U'>';
        else if (name == u"quot")
            c = U'"';
        else if (name == u"apos")
            c = U'\'';
        else if (name.startsWith(u"#x") || name.startsWith(u"#X"))
            c = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            c = name.mid(1).toUInt(nullptr, 10);
        // An unknown name and a number that fails to parse both leave c at 0. Only the ampersand
        // is copied, and the rest of "&foo;" follows as ordinary text.
        if (c == 0 || !allowedInXml(c)) {
            out += text[i];
            continue;
        }
        out += QString::fromUcs4(&c, 1);
        // The loop's own increment then steps past the semicolon.
        i = end;
    }
    return out;
}

void XmlElement::print(QByteArray& out, const QString& parentXmlns) const
{
    out += '<';
    out += name_.toUtf8();
    // An element built without a namespace takes its parent's.
    const QString& effective = xmlns_.isEmpty() ? parentXmlns : xmlns_;
    // Declares a namespace only where it changes: under a parent in urn:a, a child in urn:a or
    // with none prints no xmlns, and one in urn:b does. xmlns_ cannot be empty inside this branch.
    if (effective != parentXmlns) {
        out += " xmlns=\"";
        out += escape(xmlns_).toUtf8();
        out += '"';
    }
    for (const auto& a : attributes_) {
        // The declaration comes from xmlns_ alone; a second xmlns on the same tag would make the
        // output malformed.
        if (a.first == u"xmlns")
            continue;
        out += ' ';
        out += a.first.toUtf8();
        out += "=\"";
        out += escape(a.second).toUtf8();
        out += '"';
    }
    if (nodes_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const Node& n : nodes_) {
        if (n.element)
            n.element->print(out, effective);
        else
            out += escape(n.text).toUtf8();
    }
    out += "</";
    out += name_.toUtf8();
    out += '>';
}

QByteArray XmlElement::XMLString() const
{
    QByteArray out;
    // Starts with no namespace in force, so the top element declares its own if it has one, even
    // when it is a child inside a larger tree.
    print(out, {});
    return out;
}

// Copies the subtree in depth, so the two trees share no elements. An unset namespace stays unset,
// and the twin takes that of whatever parent it is printed under.
XmlElementPtr XmlElement::copy() const
{
    auto twin = std::make_shared<XmlElement>(name_, xmlns_);
    twin->attributes_ = attributes_;
    for (const Node& n : nodes_)
        twin->nodes_.push_back({n.element ? n.element->copy() : nullptr, n.text});
    return twin;
}
