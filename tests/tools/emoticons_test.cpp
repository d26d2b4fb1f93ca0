// The classic emoticons as text: the group messages' markup, the sender's network form, and the
// string table's say over the codes.
#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "tests/tools/tools_test_support.h"

#include <gtest/gtest.h>

namespace {

const QString kTag = QStringLiteral("<img src='%1.gif' width=20 height=20/>");

TEST(EmoticonMarkup, NetworkFormsBecomePicturesAndOnlyAngleBracketsAreEscaped)
{
    struct Row {
        const char* text;
        QString html;
    };
    const Row rows[] = {
        {"a<b>c", "a&lt;b&gt;c"},
        {"x & y", "x & y"},
        {"quotes ' \" and\na line break", "quotes ' \" and\na line break"},
        {"hi[x_01good]", "hi" + kTag.arg("01good")},
        {"[x_01good][x_35grievance]", kTag.arg("01good") + kTag.arg("35grievance")},
        {"[x_99unknownname] ok", kTag.arg("99unknownname") + " ok"}, // the shape decides, not the table
        {"[x_1good]", "[x_1good]"},
        {"[x_01g]", "[x_01g]"},
        {"[x_01Good]", "[x_01Good]"},
        {"[x_01good", "[x_01good"},
        {"[x_001good]", "[x_001good]"},
        // Typed markup never becomes a picture.
        {"<img src='01good.gif'/>", "&lt;img src='01good.gif'/&gt;"},
        {"<[x_02up]>", "&lt;" + kTag.arg("02up") + "&gt;"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LuvoEmoticons::replaceNetwork2Html(QString::fromUtf8(row.text)), row.html) << row.text;
}

TEST(EmoticonMarkup, TheTableAndTheSendersNetworkForm)
{
    const auto& table = LuvoEmoticons::table();
    for (int i = 0; i < LuvoEmoticons::kCount; ++i) {
        const auto& row = table[size_t(i)];
        SCOPED_TRACE(i);
        // The network name is the picture's name without ".gif", in the shape receivers match.
        EXPECT_EQ(LuvoEmoticons::pictureName(i), QString::fromLatin1(row.networkName) + ".gif");
        EXPECT_EQ(LuvoEmoticons::replaceNetwork2Html(LuvoEmoticons::networkForm(i)),
                  kTag.arg(QLatin1String(row.networkName)));
    }
    EXPECT_EQ(LuvoEmoticons::networkForm(0), "[x_01good]");
    EXPECT_TRUE(LuvoEmoticons::networkForm(35).isNull());
    EXPECT_TRUE(LuvoEmoticons::pictureName(-1).isNull());

    struct Row {
        const char* typed;
        const char* sent;
    };
    const Row rows[] = {
        {"/鼓掌/鼓掌", "[x_01good][x_01good]"},
        {"/update", "[x_02up]date"}, // no spaces needed around a code
        {"好/委屈啊", "好[x_35grievance]啊"},
        {"/unknown /", "/unknown /"},
        {"/可怜 and /可爱", "[x_15lovely] and [x_32lovely]"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LuvoEmoticons::textToNetwork(QString::fromUtf8(row.typed)), QString::fromUtf8(row.sent)) << row.typed;
}

TEST(EmoticonMarkup, TheStringTableRenamesACodeButNotItsNetworkForm)
{
    const ScopedResources package({{"Localizable.json", R"({"/亲吻": "/kiss", "/鼓掌": "/clap"})"}});
    const QStringList codes = LuvoEmoticons::codes();
    ASSERT_EQ(codes.size(), LuvoEmoticons::kCount);
    EXPECT_EQ(codes.at(2), "/kiss");
    EXPECT_EQ(codes.at(0), QString::fromUtf8("/鼓掌")); // a row the table passes by
    EXPECT_EQ(LuvoEmoticons::textToNetwork("/kiss /亲吻"), QString::fromUtf8("[x_03kiss] /亲吻"));
}

} // namespace
