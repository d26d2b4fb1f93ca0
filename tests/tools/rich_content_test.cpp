// The markup of news posts, comments and notices: emoticon codes matched by their letters, the
// notices the message centre draws, and typed or JSON-escaped markup that never becomes a picture
// (read back with libxml2's HTML parser, as a browser would).
#include "Luvo/CommonTools/LuvoRichContent.h"
#include "tests/tools/tools_test_support.h"

#include <libxml/HTMLparser.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString face(const char* picture)
{
    return QStringLiteral("<img src='%1' width=20 height=20/>").arg(QLatin1String(picture));
}

// The src of every element libxml2's HTML parser finds, with its name when it is not an img.
QStringList parsedElements(const QString& markup)
{
    const QByteArray bytes = markup.toUtf8();
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    QStringList out;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                const QString name = QString::fromUtf8(reinterpret_cast<const char*>(node->name));
                if (name == u"img") {
                    xmlChar* src = xmlGetProp(node, reinterpret_cast<const xmlChar*>("src"));
                    out << QString::fromUtf8(reinterpret_cast<const char*>(src));
                    xmlFree(src);
                } else if (name != u"html" && name != u"body" && name != u"p") {
                    out << QStringLiteral("<%1>").arg(name);
                }
            }
            walk(node->children);
        }
    };
    if (doc)
        walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return out;
}

TEST(RichContent, EmoticonCodesTakeTheFirstPictureThatNamesThem)
{
    struct Row {
        const char* text;
        QString markup;
    };
    const Row rows[] = {
        {"[laugh]", face("08laugh.gif")},   // not 14laughing.gif
        {"[lovely]", face("15lovely.gif")}, // not 32lovely.gif
        {"[sleep]", face("18sleep.gif")},
        {"[aswsome]", face("22awesome.gif")},
        {"[awesome]", face("22awesome.gif")},
        {"[teeth]", face("teeth.gif")},
        {"a[laugh]b[laugh]c[laugh]", "a" + face("08laugh.gif") + "b" + face("08laugh.gif") + "c" + face("08laugh.gif")},
        {"[bye][good]", face("19bye.gif") + face("01good.gif")},
        {"[Laugh] [LAUGH]", "[Laugh] [LAUGH]"},
        {"[x] [nosuchface] [laugh", "[x] [nosuchface] [laugh"},
        {"<b>[laugh]</b>", "&lt;b&gt;" + face("08laugh.gif") + "&lt;/b&gt;"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(createRichContent(QString::fromUtf8(row.text)), row.markup) << row.text;
}

TEST(RichContent, NoticesAreDrawnOnlyWhenTheCallerAsks)
{
    const ScopedResources package({{"Localizable.json", R"({
        "Wealth level rose to <img src='v%d.png' width=%d height=16/>": "W <img src='v%d.png' width=%d height=16/>",
        "Anchor level rose to <img src='lv%d.png' width=34 height=16/>": "A <img src='lv%d.png' width=34 height=16/>",
        "Attention%@": "F %@"})"}});
    struct Row {
        const char* text;
        QString drawn;
    };
    const Row rows[] = {
        {R"({"rich":22})", "W <img src='v22.png' width=44 height=16/>"},
        {R"({"rich":23})", "W <img src='v23.png' width=58 height=16/>"},
        {R"({"actor":12})", "A <img src='lv12.png' width=34 height=16/>"},
        {R"({"userId":7,"nickName":"小鹿"})", "F 小鹿"},
        {R"({"nickName":"<b>","userId":7})", "F &lt;b&gt;"},
        // A JSON escape cannot bring a bracket back.
        {R"({"userId":7,"nickName":"\u003cimg src='x.png'\u003e"})", "F &lt;img src='x.png'&gt;"},
        // Levels are whole numbers; anything else is shown as it came.
        {R"({"rich":"22"})", R"({"rich":"22"})"},
        {R"({"rich":22.5})", R"({"rich":22.5})"},
        {R"({"actor":1e300})", R"({"actor":1e300})"},
        {R"({"rich":)", R"({"rich":)"},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(createRichContent(text, RichContentNotices::Draw), row.drawn) << row.text;
        const QString asText = createRichContent(text);
        EXPECT_FALSE(asText.startsWith(u'W') || asText.startsWith(u'A') || asText.startsWith(u'F')) << row.text;
    }
}

TEST(RichContent, OnlyOurPicturesComeOutOfAnyText)
{
    const char* hostile[] = {
        "<img src='x.png'>",
        "&lt;img src=x&gt; [laugh]",
        "\\u003cimg src='y.png'\\u003e",
        "<script>alert(1)</script>[teeth]",
        "[laugh' onerror='x]",
        R"({"userId":1,"nickName":"\u003cimg src='z.png'\u003e"})",
        R"({"userId":1,"nickName":"</p><iframe>"})",
    };
    const QStringList ours{"08laugh.gif", "teeth.gif"};
    for (const char* text : hostile) {
        for (RichContentNotices notices : {RichContentNotices::AsText, RichContentNotices::Draw}) {
            for (const QString& element : parsedElements(createRichContent(QString::fromUtf8(text), notices)))
                EXPECT_TRUE(ours.contains(element)) << text << " gave " << qPrintable(element);
        }
    }
}

} // namespace
