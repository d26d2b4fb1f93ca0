/*
 * Checks the XML element type from both sides: text parsed into a tree and printed back byte for
 * byte, and text that has to be refused with a null element. Escaping and unescaping are also
 * called directly, without a tree.
 */
#include "platform/xmpp/xml_element.h"

#include <gtest/gtest.h>

TEST(XmlElementTest, ParsesAndPrintsTheSameStanzaDeterministically)
{
    const QByteArray text = R"(<iq xmlns="jabber:client" type="result" id="a&amp;b"><query xmlns="q"><item n="1"/>)"
                            R"(<item n="&lt;2&gt;">x &amp; y</item></query></iq>)";
    const XmlElementPtr iq = XmlElement::parse(text);
    ASSERT_TRUE(iq);
    EXPECT_EQ(iq->attributeStringValue("id"), "a&b");
    EXPECT_EQ(iq->firstChild()->xmlns(), "q");
    EXPECT_EQ(iq->firstChild()->elementsForName("item").size(), 2);
    EXPECT_EQ(iq->firstChild()->elementsForName("item")[1]->attributeStringValue("n"), "<2>");
    EXPECT_EQ(iq->XMLString(), R"(<iq xmlns="jabber:client" type="result" id="a&amp;b"><query xmlns="q"><item n="1"/>)"
                               R"(<item n="&lt;2&gt;">x &amp; y</item></query></iq>)");
    // Printing is a fixed point: a second parse and print changes nothing, so printed stanzas can
    // be compared as text.
    EXPECT_EQ(XmlElement::parse(iq->XMLString())->XMLString(), iq->XMLString());
}

TEST(XmlElementTest, RefusesDeclarationsEntitiesAndOversizedInput)
{
    // The sixth case is seven bytes over the limit once its tags are counted.
    const QByteArray cases[] = {
        R"(<!DOCTYPE x [<!ENTITY e "boom">]><x>&e;</x>)",
        R"(<!DOCTYPE x SYSTEM "file:///etc/passwd"><x/>)",
        "<x>&undefined;</x>",
        "<x><y></x>",
        "<x/><y/>",
        QByteArray("<x>") + QByteArray(XmlElement::kMaxTextBytes, 'a') + "</x>",
        QByteArray().leftJustified(XmlElement::kMaxDepth + 1, 'x').replace("x", "<x>") + "</x>",
    };
    for (const QByteArray& text : cases)
        EXPECT_FALSE(XmlElement::parse(text)) << text.left(60).constData();
}

TEST(XmlElementTest, EscapingCoversTheFiveEntitiesAndDropsForbiddenCharacters)
{
    // XML 1.0 forbids U+0001 and U+FFFE even as references, so escaping drops them and "g" follows
    // "f" directly.
    const QString typed = QString::fromUtf8("a&b<c>d\"e'f") + QChar(0x1) + QChar(0xFFFE) + "g";
    EXPECT_EQ(XmlElement::escape(typed), "a&amp;b&lt;c&gt;d&quot;e&apos;fg");
    EXPECT_EQ(XmlElement::unescape(XmlElement::escape("a&b<c>d\"e'f")), "a&b<c>d\"e'f");
    // Hexadecimal 41 is 65, "A". An unknown name and a reference to character zero stay as typed.
    EXPECT_EQ(XmlElement::unescape("&#x41;&#66;&bogus;&#0;"), "AB&bogus;&#0;");
}
