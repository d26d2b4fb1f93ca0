// The bad-word filter and test, nickname and user-name rules, digits, letters, mobile numbers and
// the string additions.
#include "tests/support/luvo_test.h"
#include "tests/tools/tools_test_support.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/CommonTools/StringAdditions.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One word a line; "q" is a one-letter word, "b.c" has punctuation after its first letter, "Foo"
// is listed in upper case, "bcd" overlaps "abc".
const QByteArray kWords = "ab\nabc\nq\nxyz\nb.c\nFoo\nbcd\n傻瓜\n\n";
const QByteArray kNicknames = "admin\n管理\n\n";

class WordFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LuvoTools::unInitFilterDic();
        resources_ = std::make_unique<ScopedResources>(
            QMap<QString, QByteArray>{{"words.txt", kWords}, {"nickname.txt", kNicknames}});
    }
    void TearDown() override
    {
        LuvoTools::unInitFilterDic();
        resources_.reset();
    }

    std::unique_ptr<ScopedResources> resources_;
};

TEST_F(WordFilterTest, DictionaryIsKeyedByUpperCasedFirstCharacter)
{
    const auto dictionary = LuvoTools::initFilterDic();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary, LuvoTools::initFilterDic()); // built once
    EXPECT_EQ(dictionary->value("A"), QStringList({"ab", "abc"}));
    EXPECT_EQ(dictionary->value("B"), QStringList({"b.c", "bcd"}));
    EXPECT_EQ(dictionary->value("F"), QStringList({"Foo"}));
    EXPECT_EQ(dictionary->value("傻"), QStringList({"傻瓜"}));
    EXPECT_FALSE(dictionary->contains("a"));
    EXPECT_FALSE(dictionary->contains("")); // empty lines are not words
    EXPECT_EQ(LuvoTools::loadWordsFile("nickname.txt"), QStringList({"admin", "管理", "", ""}));
    EXPECT_TRUE(LuvoTools::loadWordsFile("missing.txt").isEmpty());
}

// The lists the application ships: the seed's own users keep names with the application's name in
// them, while names posing as staff are refused.
TEST(ShippedWordListsTest, NicknamesPassUnlessTheyPoseAsStaff)
{
    LuvoTools::unInitFilterDic();
    LuvoTools::initFilterDic(); // as the application does at its start
    const std::pair<const char*, bool> cases[] = {
        {"Luvo Fan", true},  {"Luvo Fan 6", true}, {"luvo迷", true},    {"夜猫子", true},
        {"官方客服", false}, {"Admin01", false},   {"系统消息", false}, {"傻逼", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(LuvoTools::validNickname(QString::fromUtf8(name)), valid) << name;
    LuvoTools::unInitFilterDic();
}

TEST_F(WordFilterTest, MasksListedWords)
{
    LuvoTools::initFilterDic();
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"xAB-y", "x**-y"},
        {"a-b", "**"},      // the skipped hyphen is consumed
        {"A B C!", "***!"}, // the longest match wins, blanks inside it are masked too
        {"abcd", "***d"},
        {"abd", "**d"},
        {"xyw", "xyw"}, // no word continues "xyw"
        {"xy", "xy"},
        {"aab", "a**"}, // no word at the first a, then ab
        {"ababc", "*****"},
        {"bcd abc", "*** ***"},
        {"q qq", "q qq"},     // a one-letter word is never found
        {"b.c bc", "b.c bc"}, // nor one with punctuation after its first letter
        {"foo FOO fOo", "*** *** ***"},
        {"你是傻 瓜吗", "你是**吗"},
        {"a😀b", "**"}, // surrogate halves are not alphanumeric
        {"za", "za"},  // a word cannot start at the last position
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LuvoTools::filterBadWords(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST_F(WordFilterTest, TestsTexts)
{
    EXPECT_TRUE(LuvoTools::validTextContent("xab")); // nothing matches before the list is loaded
    EXPECT_EQ(LuvoTools::filterBadWords("xab"), "xab");

    LuvoTools::initFilterDic();
    const std::pair<const char*, bool> cases[] = {
        {"", true},      {"xAb", false},    {"A.B", false}, {"q", true},     {"qq", true},
        {"hello", true}, {"大傻瓜", false}, {"b.c", true},  {"fOO!", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(LuvoTools::validTextContent(QString::fromUtf8(text)), valid) << text;

    LuvoTools::unInitFilterDic();
    EXPECT_EQ(LuvoTools::filterBadWords("xab"), "xab");
}

TEST_F(WordFilterTest, Nicknames)
{
    LuvoTools::initFilterDic();
    const std::pair<const char*, bool> cases[] = {
        {"SuperADMIN1", false}, {"我是管理员", false}, {"hello", true}, {"xab", false}, {"", true},
    };
    for (const auto& [nickname, valid] : cases)
        EXPECT_EQ(LuvoTools::validNickname(QString::fromUtf8(nickname)), valid) << nickname;
}

TEST(PackagedWordLists, LoadAndMask)
{
    LuvoTools::unInitFilterDic();
    const auto dictionary = LuvoTools::initFilterDic();
    ASSERT_TRUE(dictionary);
    EXPECT_FALSE(dictionary->isEmpty());
    EXPECT_EQ(LuvoTools::filterBadWords(QString::fromUtf8("你个傻-逼, Shit!")), QString::fromUtf8("你个**, ****!"));
    EXPECT_TRUE(LuvoTools::validTextContent(QString::fromUtf8("今天天气不错")));
    EXPECT_FALSE(LuvoTools::validNickname(QString::fromUtf8("官方客服")));
    EXPECT_TRUE(LuvoTools::validNickname(QString::fromUtf8("小明")));
    LuvoTools::unInitFilterDic();
}

TEST(TextRules, Lengths)
{
    const std::tuple<QString, bool, bool> cases[] = {
        // text, user-name length ok, nickname length ok
        {QString(), false, false},
        {"ab", false, false},
        {"abc", true, true},
        {QString(10, u'a'), true, true},
        {QString(11, u'a'), true, false},
        {QString(16, u'a'), true, false},
        {QString(17, u'a'), false, false},
        {QString::fromUtf8("中文"), false, false},
        {QString::fromUtf8("😀a"), true, true}, // three UTF-16 units
    };
    for (const auto& [text, username, nickname] : cases) {
        EXPECT_EQ(LuvoTools::validUsernameLength(text), username) << qPrintable(text);
        EXPECT_EQ(LuvoTools::validNicknameLength(text), nickname) << qPrintable(text);
    }
}

TEST(TextRules, UserNameCharacters)
{
    const std::pair<const char*, bool> cases[] = {
        {"ab_c.d-1", false},    {"中文", false}, {"", false}, {"龥", false}, {"鿦", true},
        {"a b", true},          {"a@b", true},   {"é", true}, {"a😀", true},  {"\xef\xa8\xad", false}, // U+FA2D
        {"\xef\xa8\xae", true},                                                                       // U+FA2E
    };
    for (const auto& [text, illegal] : cases)
        EXPECT_EQ(LuvoTools::illegalCharacterUsername(QString::fromUtf8(text)), illegal) << text;
}

TEST(TextRules, DigitsInNicknames)
{
    EXPECT_FALSE(LuvoTools::nicknameWithNumberLengthWithNickName(6, "a123456"));
    EXPECT_TRUE(LuvoTools::nicknameWithNumberLengthWithNickName(6, "1a2b3c4d5e6f7"));
    EXPECT_FALSE(LuvoTools::nicknameWithNumberLengthWithNickName(6, QString::fromUtf8("١٢٣٤٥٦٧٨"))); // not 0-9
    EXPECT_TRUE(LuvoTools::nicknameWithNumberLengthWithNickName(0, "1"));
}

TEST(TextRules, PureDigitsAndLetters)
{
    const std::tuple<const char*, bool, bool> cases[] = {
        // text, pure digits, pure letters
        {"", true, true},       {"1234", true, false}, {"12 34", true, false}, {"1a2", false, false},
        {" 12 ", false, false}, {"12\n", true, false}, {"١٢٣", true, false},   {"abc", false, true},
        {"a b", false, true},   {"中文", false, true}, {"ab1", false, false},
    };
    for (const auto& [text, digits, letters] : cases) {
        EXPECT_EQ(LuvoTools::isPureNumberWithText(QString::fromUtf8(text)), digits) << text;
        EXPECT_EQ(LuvoTools::isPureEnglishWithText(QString::fromUtf8(text)), letters) << text;
    }
    EXPECT_FALSE(LuvoTools::isPureNumberWithText(QString()));
}

TEST(TextRules, MobileNumbers)
{
    const std::pair<const char*, bool> cases[] = {
        {"13912345678", true},
        {"14712345678", true},
        {"13412345678", true},
        {"13492345678", true},
        {"17012345678", true},
        {"18012345678", true},
        {"15312345678", true},
        {"15512345678", true},
        {"14512345678", false},
        {"16612345678", false},
        {"15412345678", false},
        {"1391234567", false},
        {"139123456789", false},
        {"13912345678\n", false},
        {" 13912345678", false},
        {"23912345678", false},
        {"１３９１２３４５６７８", false}, // full-width digits are not a phone number
    };
    for (const auto& [text, mobile] : cases)
        EXPECT_EQ(LuvoTools::isMobileNumber(QString::fromUtf8(text)), mobile) << text;
}

TEST(StringAdditions, Texts)
{
    EXPECT_EQ(StringAdditions::trim(" \t two words \n"), "two words");
    const std::pair<const char*, unsigned> lengths[] = {{"", 0},   {"a", 1},    {"ab", 1}, {"abc", 2},
                                                        {"中", 1}, {"中文", 2}, {"a中", 2}};
    for (const auto& [text, length] : lengths)
        EXPECT_EQ(StringAdditions::unicodeLengthOfString(QString::fromUtf8(text)), length) << text;
    const std::pair<const char*, bool> digits[] = {
        {"", false}, {"1234", true}, {"12a", false}, {" 12", false}, {"١٢", true}};
    for (const auto& [text, isDigits] : digits)
        EXPECT_EQ(StringAdditions::isDigitSymbol(QString::fromUtf8(text)), isDigits) << text;
}

TEST(StringAdditions, PercentEncoding)
{
    EXPECT_EQ(StringAdditions::URLEncodedString("a b&c"), "a%20b%26c");
    EXPECT_EQ(StringAdditions::URLEncodedString("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(StringAdditions::URLEncodedString(QString::fromUtf8("-_.~中")), "-_.~%E4%B8%AD");
    EXPECT_EQ(StringAdditions::URLDecodedString("a%20b%26c+d"), "a b&c+d");
    EXPECT_EQ(StringAdditions::URLDecodedString("%E4%B8%AD"), QString::fromUtf8("中"));
    EXPECT_EQ(StringAdditions::URLDecodedString(""), "");
    EXPECT_FALSE(StringAdditions::URLDecodedString("").isNull());
    EXPECT_TRUE(StringAdditions::URLDecodedString("%FF").isNull());
    EXPECT_TRUE(StringAdditions::URLDecodedString("100%").isNull());
    EXPECT_TRUE(StringAdditions::URLDecodedString("%4G").isNull());
}

TEST(StringAdditions, CachePaths)
{
    const QString caches = Sandbox::cachesPath();
    EXPECT_EQ(StringAdditions::appendForPath("a.png"), caches + "/a.png");
    EXPECT_TRUE(StringAdditions::appendForPath("../escape").isNull());
    EXPECT_TRUE(StringAdditions::appendForPath("").isNull());

    const QString path = StringAdditions::getFilePathWithDirWithUserIDFile("MSG/", 42, "UserMessageList.plist");
    EXPECT_EQ(path, caches + "/MSG/42/UserMessageList.plist");
    EXPECT_TRUE(QFileInfo(caches + "/MSG/42").isDir());
    EXPECT_EQ(StringAdditions::getFilePathWithDirWithUserIDFile("deep/er/", 7, "f"), caches + "/deep/er/7/f");
    EXPECT_TRUE(StringAdditions::getFilePathWithDirWithUserIDFile("../", 1, "f").isNull());
    EXPECT_TRUE(StringAdditions::getFilePathWithDirWithUserIDFile("MSG/", 1, "../../f").isNull());
    EXPECT_FALSE(QFileInfo(caches + "/../1").exists());
}

} // namespace
