// The byte-level pieces of the devserver's HTTP handling.
#include "devserver/core/http_message.h"

#include <gtest/gtest.h>

using namespace luvo::devserver;

namespace {

// Invalid rows must be refused with a non-empty error text; their field lists are not compared.
TEST(FormDecoding, DecodesStrictly)
{
    // The valid rows fix the rules: fields keep their order and duplicates, an empty piece between
    // two & is skipped, only the first = splits a field, and + means a space while %2B is a
    // literal plus.
    const struct {
        QByteArray text;
        QList<FormField> fields; // when valid
        bool valid;
    } cases[] = {
        {"", {}, true},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}, true},
        {"a", {{"a", ""}}, true},
        {"a=&&b=x=y", {{"a", ""}, {"b", "x=y"}}, true},
        {"q=a+b%2Bc%26d", {{"q", "a b+c&d"}}, true},
        {"k%C3%A9=%E4%BD%A0", {{QStringLiteral("ké"), QStringLiteral("你")}}, true},
        {"dup=1&dup=2", {{"dup", "1"}, {"dup", "2"}}, true},
        {"a=%", {}, false},
        {"a=%4", {}, false},
        {"a=%4g", {}, false},
        {"%zz=1", {}, false},
        {"a=%C3", {}, false},    // cut UTF-8 sequence
        {"a=%C0%AF", {}, false}, // overlong UTF-8
    };
    for (const auto& row : cases) {
        // Names the input in a failure message, since all rows share the same checks.
        SCOPED_TRACE(row.text.constData());
        QList<FormField> fields;
        QString error;
        EXPECT_EQ(decodeForm(row.text, &fields, &error), row.valid);
        if (row.valid)
            EXPECT_EQ(fields, row.fields);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(CachedListPath, SplitsFuncTagAndPairs)
{
    // Underscores separate the pairs and the first hyphen ends a name, so "pageIndex--1" gives -1.
    // Whole numbers become JSON numbers, while "a1" stays a string.
    const std::optional<CachedListPath> list =
        parseCachedListPath(u"/M/30/I/10003013/P/slotType-2_userId-100101_pageIndex--1_name-a1/json.js");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->listNumber, 30);
    EXPECT_EQ(list->funcTag, QStringLiteral("10003013"));
    const QJsonObject expected{{QStringLiteral("slotType"), 2},
                               {QStringLiteral("userId"), 100101},
                               {QStringLiteral("pageIndex"), -1},
                               {QStringLiteral("name"), QStringLiteral("a1")}};
    EXPECT_EQ(list->params, expected);

    // Each path but the empty one breaks a single rule: the file name, a letter in the tag, a pair
    // without a hyphen, and no P section.
    for (const char16_t* bad : {u"/M/3/I/10002002/P/x-1/list.js", u"/M/3/I/1000x/P/x-1/json.js",
                                u"/M/3/I/10002002/P/novalue/json.js", u"/M/3/I/10002002/json.js", u""}) {
        EXPECT_FALSE(parseCachedListPath(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    }
}

TEST(Response, ScriptedHeadersCannotSplitTheResponse)
{
    Reply reply = Reply::raw("ok", "text/plain");
    // The line break in one value and the space in one name must cost those headers their place
    // entirely; only X-Good is expected in the output.
    reply.headers = {{"X-Good", "1"}, {"X-Bad", "a\r\nSet-Cookie: b"}, {"Bad Name", "c"}};
    EXPECT_EQ(serializeResponse(reply, false, false),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n"
              "X-Good: 1\r\n\r\nok");
    // With both flags set, the body and the Connection line are gone, but Content-Length still
    // counts the 2 bytes of "ok".
    EXPECT_EQ(serializeResponse(reply, true, true),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nX-Good: 1\r\n\r\n");
}

} // namespace
