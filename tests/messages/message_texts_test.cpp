// The texts of the message rows: the own-nickname rewrite, a group row's sender, and the two
// emoticon markups, which must leave other users' text as text.
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPCoreDataStorage.h"
#include "Luvo/Setting/LuvoMessageTexts.h"
#include "platform/string_table.h"
#include "platform/uikit/rich_text_label.h"

#include <gtest/gtest.h>

// Feeds fixed strings and one hand-built group row to the static functions of LuvoMessageTexts and
// compares the exact results. The group row test changes one row field by field, so its checks
// depend on their order. The emoticon test does not compare markup strings: it loads the markup
// into a RichTextLabel and looks at the text and pictures the label ends up with.
TEST(MessageTextsTest, OwnNicknameRewrite)
{
    const QString me = localizedString(QStringLiteral("Me"));
    struct Case {
        QString text;
        QString shown;
    };
    // A line is rewritten when the nickname stands between 回复 and a colon. The colon may be
    // full-width or ASCII but comes out full-width, so "回复Luvo Fan:好的" ends in "：好的". Another
    // name, no colon or a missing 回复 leaves the text as it was.
    const Case cases[] = {
        {"回复Luvo Fan：明晚20:30见", "回复" + me + "：明晚20:30见"},
        {"回复Luvo Fan:好的", "回复" + me + "：好的"},
        {"回复Aria：明晚20:30见", "回复Aria：明晚20:30见"},
        {"没有冒号的一句话", "没有冒号的一句话"},
        {"Luvo Fan：少了两个字", "Luvo Fan：少了两个字"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LuvoMessageTexts::rewriteOwnNickname(c.text, QStringLiteral("Luvo Fan")), c.shown)
            << c.text.toStdString();
}

TEST(MessageTextsTest, GroupRowTextBySender)
{
    LuvoXMPPGroupMostRecentMessageObject row;
    row.userId = 100101;
    row.msgContent = QStringLiteral("100101 邀请 100101 的朋友加入了群");
    row.isSystemMsg = true;
    // The second argument is the viewer's user id: 42 is somebody else, while 100101 further down
    // is the row's own sender, which drops the name prefix.
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 42), row.msgContent) << "no name known yet";
    row.userName = QStringLiteral("小鹿");
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 42), QStringLiteral("小鹿 邀请 小鹿 的朋友加入了群"));
    row.msgContent = QStringLiteral("欢迎 100101");
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 42), row.msgContent) << "only a notice that begins with the id";
    row.isSystemMsg = false;
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 42), QStringLiteral("小鹿：欢迎 100101"));
    row.userName.clear();
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 42), QStringLiteral("100101：欢迎 100101"));
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 100101), QStringLiteral("欢迎 100101")) << "one's own message";
    // Empty content gives an empty text, without a bare "100101：" in front.
    row.msgContent.clear();
    EXPECT_EQ(LuvoMessageTexts::groupRowText(row, 42), QString());
}

TEST(MessageTextsTest, EmoticonMarkupKeepsOtherTextAsText)
{
    EXPECT_FALSE(LuvoMessageTexts::groupEmoticonMarkup(QStringLiteral("plain <b>x</b> & 'y'")));
    EXPECT_FALSE(LuvoMessageTexts::roomEmoticonMarkup(QStringLiteral("[x_01good] is not a room code")));

    struct Case {
        std::optional<QString> markup;
        QString drawn;
        QStringList pictures;
    };
    // Holds raw markup characters and an img tag that is already entity-escaped. If its ampersands
    // were not escaped again, &lt; would be drawn as < and the text would differ from the input.
    const QString hostile = QStringLiteral("a & b < c > d 'e' &lt;img src='01good.gif' width=20 height=20/&gt;");
    // U+FFFC stands for a picture in plainText(). The last case names no known picture, yet markup
    // must still come back, and the typed img tag must be drawn as text.
    const Case cases[] = {
        {LuvoMessageTexts::groupEmoticonMarkup(hostile + QStringLiteral(" [x_01good]")),
         hostile + QStringLiteral(" \uFFFC"),
         {QStringLiteral("01good.gif")}},
        {LuvoMessageTexts::roomEmoticonMarkup(hostile + QStringLiteral(" [good]")),
         hostile + QStringLiteral(" \uFFFC"),
         {QStringLiteral("01good.gif")}},
        {LuvoMessageTexts::roomEmoticonMarkup(QStringLiteral("<img src='teeth.gif' width=20 height=20/>[nosuchcode]")),
         QStringLiteral("<img src='teeth.gif' width=20 height=20/>[nosuchcode]"),
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.markup);
        RichTextLabel label(QRectF(0, 0, 300, 100));
        label.setImageProvider(&LuvoMessageTexts::emoticonPicture);
        label.setComponents(RichTextLabel::extractTextStyle(*c.markup));
        EXPECT_EQ(label.plainText(), c.drawn) << c.markup->toStdString();
        EXPECT_EQ(label.drawnImages(), c.pictures) << c.markup->toStdString();
    }
}
