// An XML element of an XMPP stream: built by code, parsed from a stanza's text, printed back.
//
//   auto iq = XmlElement::element("iq");
//   iq->addAttribute("type", "get");
//   iq->addChild(XmlElement::element("query", "jabber:iq:auth"));
//   const QByteArray text = iq->XMLString();   // <iq type="get"><query xmlns="jabber:iq:auth"/></iq>
//
// Parsing is bounded (size and depth) and accepts no DTD, so no entity can be declared and no
// outside file is ever read. Printing is deterministic: attributes in the order they were added,
// a namespace written only where it differs from the parent's, the five predefined entities
// escaped, characters that XML forbids dropped. Any thread; one element on one thread at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class XmlElement;
using XmlElementPtr = std::shared_ptr<XmlElement>;

class XmlElement {
public:
    static constexpr int kMaxTextBytes = 1 << 20;
    static constexpr int kMaxDepth = 64;

    XmlElement(QString name, QString xmlns = {});
    static XmlElementPtr element(const QString& name, const QString& xmlns = {});
    // One element from `text`, or null when it is not one well-formed element within the bounds.
    static XmlElementPtr parse(const QByteArray& text, QString* error = nullptr);

    const QString& name() const { return name_; }
    const QString& xmlns() const { return xmlns_; }
    void setXmlns(const QString& xmlns) { xmlns_ = xmlns; }

    // Attributes. Setting one that exists replaces its value in place.
    void addAttribute(const QString& name, const QString& value);
    void addAttribute(const QString& name, qint64 value);
    void removeAttribute(const QString& name);
    bool hasAttribute(const QString& name) const;
    QString attributeStringValue(const QString& name) const; // null when absent
    int attributeIntValue(const QString& name) const;        // leading decimal value; 0 when absent
    qint64 attributeInt64Value(const QString& name) const;
    double attributeDoubleValue(const QString& name) const;
    bool attributeBoolValue(const QString& name) const; // "true", "yes" or a non-zero number
    const QList<QPair<QString, QString>>& attributes() const { return attributes_; }
    QVariantMap attributesAsDictionary() const;

    // Children, in document order; text between them is kept.
    void addChild(const XmlElementPtr& child);
    void setStringValue(const QString& text); // replaces every child by this text
    XmlElementPtr elementForName(const QString& name, const QString& xmlns = {}) const; // first match
    QList<XmlElementPtr> elementsForName(const QString& name) const;
    QList<XmlElementPtr> children() const;
    XmlElementPtr firstChild() const;
    XmlElementPtr lastChild() const;
    void removeElementsForName(const QString& name);
    void replaceChild(const XmlElementPtr& old, const XmlElementPtr& replacement);
    // The text content of the element and its descendants, in document order.
    QString stringValue() const;

    QByteArray XMLString() const;
    XmlElementPtr copy() const;

    // XML escaping of text for element content and attribute values, and its inverse for the five
    // predefined entities and character references.
    static QString escape(const QString& text);
    static QString unescape(const QString& text);

private:
    struct Node {
        XmlElementPtr element; // or
        QString text;
    };
    void print(QByteArray& out, const QString& parentXmlns) const;

    QString name_;
    QString xmlns_;
    QList<QPair<QString, QString>> attributes_;
    std::vector<Node> nodes_;
};
