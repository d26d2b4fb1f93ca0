// Chat records: the markup of texts (checked by an independent HTML parser: only classic emoticon
// pictures ever become elements), the round trip of the 35 codes, the records' first states and
// the sender details, system notices and the played mark of voices.
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/GroupChat/JyChatView.h"
#include "Luvo/GroupChat/JyEmotionPannel.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/luvo_test.h"

#include <libxml/HTMLparser.h>

namespace {

struct Element {
    QString name;
    QString src, width, height;
};

// Every element libxml2's HTML parser finds in `markup`, except the html and body it adds.
std::vector<Element> htmlElements(const QString& markup)
{
    const QByteArray bytes = markup.toUtf8();
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    std::vector<Element> out;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                Element e{QString::fromUtf8(reinterpret_cast<const char*>(node->name)), {}, {}, {}};
                auto attr = [node](const char* name) {
                    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
                    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
                    xmlFree(v);
                    return s;
                };
                e.src = attr("src");
                e.width = attr("width");
                e.height = attr("height");
                if (e.name != u"html" && e.name != u"body" && e.name != u"p")
                    out.push_back(e);
            }
            walk(node->children);
        }
    };
    if (doc)
        walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return out;
}

QStringList imageSources(const std::vector<Element>& elements)
{
    QStringList sources;
    for (const Element& e : elements) {
        EXPECT_EQ(e.name, "img");
        EXPECT_EQ(e.width, "20");
        // The markup writes height=20/> unquoted; an HTML parser reads the slash into the value.
        EXPECT_THAT(e.height, ::testing::AnyOf(QString("20"), QString("20/")));
        sources << e.src;
    }
    return sources;
}

class ChatRecordsTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        app.me = std::make_shared<MeInfo>();
        app.me->userId = 77;
        label = std::make_unique<RichTextLabel>(QRectF(0, 0, 204, 1000));
        label->setImageProvider(&JyChatView::emoticonPicture);
    }

    // What the cells draw of a text: its pictures by name and its text (a picture as U+FFFC).
    std::pair<QStringList, QString> drawn(const JyTextRecord& record)
    {
        label->setComponents(RichTextLabel::extractTextStyle(record.strTextHtml()));
        return {label->drawnImages(), label->plainText()};
    }

    FakeEntryPoints app;
    std::unique_ptr<RichTextLabel> label;
};

TEST_F(ChatRecordsTest, OnlyEmoticonCodesBecomePictures)
{
    const QString obj(QChar(0xFFFC));
    const struct {
        const char* text;
        QStringList pictures;
        QString shown;
    } rows[] = {
        {"a<b>c", {}, "a<b>c"},
        {"x & y", {}, "x & y"},
        {"hi[x_01good][x_02up]", {"01good.gif", "02up.gif"}, "hi" + obj + obj},
        {"[x_1good]", {}, "[x_1good]"},
        {"[x_01g]", {}, "[x_01g]"},
        {"[x_01Good]", {}, "[x_01Good]"},
        {"[x_01good", {}, "[x_01good"},
        {"<img src='01good.gif' width=20 height=20/>", {}, "<img src='01good.gif' width=20 height=20/>"},
        {"<img src='/etc/passwd' width=20 height=20>[x_03kiss]",
         {"03kiss.gif"},
         "<img src='/etc/passwd' width=20 height=20>" + obj},
        // A well-formed network form whose picture is no emoticon stays text in the label.
        {"[x_99nothing]", {}, "<img src='99nothing.gif' width=20 height=20/>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const JySomeoneTextRecord record(1, 5, QString::fromUtf8(row.text));
        EXPECT_EQ(record.strTextNetwork(), QString::fromUtf8(row.text));
        const QStringList parsed = imageSources(htmlElements(record.strTextHtml()));
        if (QString::fromUtf8(row.text) == "[x_99nothing]")
            EXPECT_EQ(parsed, QStringList{"99nothing.gif"});
        else
            EXPECT_EQ(parsed, row.pictures);
        const auto [pictures, shown] = drawn(record);
        EXPECT_EQ(pictures, row.pictures);
        EXPECT_EQ(shown, row.shown);
    }
    EXPECT_EQ(JyTextRecord::replaceNetwork2Html("a<b>c"), "a&lt;b&gt;c");
    EXPECT_EQ(JyTextRecord::replaceNetwork2Html("x & y"), "x & y");
}

TEST_F(ChatRecordsTest, EveryCodeComesBackAsItsPicture)
{
    const QStringList codes = JyEmotionPannel::getAllEmotions();
    ASSERT_EQ(codes.size(), 35);
    for (int i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i].toStdString());
        const QString wire = LuvoEmoticons::textToNetwork(codes[i]);
        EXPECT_EQ(wire, LuvoEmoticons::networkForm(i));
        const JyMyTextRecord record(1, wire);
        EXPECT_EQ(imageSources(htmlElements(record.strTextHtml())), QStringList{LuvoEmoticons::pictureName(i)});
        EXPECT_EQ(drawn(record).first, QStringList{LuvoEmoticons::pictureName(i)});
    }
    EXPECT_EQ(LuvoEmoticons::textToNetwork("/update"), "[x_02up]date");
    EXPECT_EQ(LuvoEmoticons::textToNetwork("/nothing"), "/nothing");
}

TEST_F(ChatRecordsTest, FirstStatesAndSenderDetails)
{
    const auto message = std::make_shared<LuvoXMPPMessageObject>();
    const std::vector<std::pair<std::shared_ptr<JyBaseChatRecord>, int>> rows = {
        {std::make_shared<JyMyTextRecord>(10, "t"), 0},
        {std::make_shared<JySomeoneTextRecord>(10, 5, "t"), 5},
        {std::make_shared<JyMyImageRecord>(10, "u", "t", nullptr, QSizeF(80, 60)), 0},
        {std::make_shared<JySomeoneImageRecord>(10, 5, "u", "t"), 5},
        {std::make_shared<JyMyVoiceRecord>(10, "a.amr", QString(), 3), 0},
        {std::make_shared<JySomeoneVoiceRecord>(10, 5, "u", 3, message), 5},
        {std::make_shared<JyGifRecord>(10, 77, 1, "g", "u", QSizeF(90, 90), true), 0},
        {std::make_shared<JyGifRecord>(10, 5, 1, "g", "u", QSizeF(90, 90), false), 5},
        {std::make_shared<JySystemRecord>(10, 5, message), 6},
    };
    for (const auto& [record, status] : rows) {
        EXPECT_EQ(record->eStatus(), status);
        EXPECT_FALSE(record->onCell());
        EXPECT_TRUE(record->msgID().isNull());
        EXPECT_EQ(record->timeStamp(), 10);
        // Own records are the current user's.
        EXPECT_EQ(record->userId(), status == 0 ? 77 : 5);
    }
    EXPECT_EQ(rows[2].first->contentSize(), QSizeF(80, 60));
    EXPECT_EQ(static_cast<JyMyImageRecord&>(*rows[2].first).percent, 1.0f);
    EXPECT_EQ(static_cast<JyVoiceRecord&>(*rows[5].first).eVoiceStatus, JyVoiceNotFetched);
    EXPECT_TRUE(static_cast<JyVoiceRecord&>(*rows[5].first).strLocalUrl.isNull());

    JySomeoneTextRecord text(10, 5, "t");
    EXPECT_EQ(text.strNickname(), "5");
    EXPECT_EQ(text.gender(), 2);
    EXPECT_TRUE(text.strHeadIcon().isNull());
    text.padInfo({{"gender", "1"}});
    EXPECT_EQ(text.gender(), 1);
    EXPECT_EQ(text.strNickname(), "5"); // absent keys leave their fields
    text.padInfo({{"gender", "2"}, {"nickname", "小明"}, {"headicon", "http://h/p.jpg"}});
    EXPECT_EQ(text.gender(), 0);
    EXPECT_EQ(text.strNickname(), "小明");
    EXPECT_EQ(text.strHeadIcon(), "http://h/p.jpg");
    // Another member's GIF starts as their other rows do, until their details come: named by the
    // id, with the placeholder of a member not known yet.
    const auto& gif = static_cast<JyGifRecord&>(*rows[7].first);
    EXPECT_EQ(gif.gender(), 2);
    EXPECT_EQ(gif.strNickname(), "5");
}

TEST_F(ChatRecordsTest, NoticesAreNamedOnceAndVoicesMarkedOnce)
{
    auto quit = std::make_shared<LuvoXMPPMessageObject>();
    quit->userId = 5;
    quit->setBodyStr("<body><msgtype>10</msgtype><reason>quit</reason></body>");
    JySystemRecord notice(10, 5, quit);
    notice.setStrContent(QString());
    EXPECT_EQ(notice.strContent(), "5退出了群");
    EXPECT_GT(notice.contentSize().width(), 15);
    notice.setStrContent("小明");
    EXPECT_EQ(notice.strContent(), "小明退出了群");
    EXPECT_EQ(notice.msgObj(), nullptr);
    notice.setStrContent("别名");
    EXPECT_EQ(notice.strContent(), "小明退出了群");
    // A message without a body gives no text and the bare margin.
    JySystemRecord empty(10, 5, std::make_shared<LuvoXMPPMessageObject>());
    empty.setStrContent(QString());
    EXPECT_TRUE(empty.strContent().isNull());
    EXPECT_EQ(empty.contentSize().width(), 15);

    auto marked = std::make_shared<LuvoXMPPMessageObject>();
    marked->setBodyStr("<body><msgtype>23</msgtype><played>1</played></body>");
    JySomeoneVoiceRecord played(10, 5, "u", 3, marked);
    EXPECT_TRUE(played.isVoicePlayed());
    played.setVoicePlayed();
    EXPECT_TRUE(played.isVoicePlayed());

    auto unmarked = std::make_shared<LuvoXMPPMessageObject>();
    unmarked->setBodyStr("<body><msgtype>23</msgtype></body>");
    JySomeoneVoiceRecord fresh(10, 5, "u", 3, unmarked);
    EXPECT_FALSE(fresh.isVoicePlayed());
    // No store holds it here: the mark is asked for once all the same, and the record forgets it.
    fresh.setVoicePlayed();
    EXPECT_TRUE(fresh.isVoicePlayed());
    EXPECT_EQ(fresh.msgObj(), nullptr);
}

} // namespace
