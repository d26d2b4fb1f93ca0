// Every key the application's sources pass to the string table has a text in the package's
// Localizable.json, in the application's language: a key without one shows on screen as it is.
#include "tests/strings/text_keys.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString sourceRoot()
{
    return qEnvironmentVariable("LUVO_SOURCE_DIR", QStringLiteral(LUVO_SOURCE_DIR_DEFAULT));
}

QJsonObject stringTable()
{
    QFile file(sourceRoot() + QStringLiteral("/Luvo/Resources/Localizable.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    return document.object();
}

QStringList keysOf(const QList<TextKeyUse>& uses)
{
    QStringList keys;
    for (const TextKeyUse& use : uses)
        keys.append(use.key);
    return keys;
}

TEST(TextKeys, FoundThroughCallsTernariesAndTheSourcesOwnWrappers)
{
    const SourceFile wrappers{QStringLiteral("a.cpp"), QStringLiteral(R"cpp(
        // localizedString("in a comment")
        QString tr(const char* key) { return localizedString(QString::fromUtf8(key)); }
        const auto text = [](const char* name) { return tr(name); };
        void Screen::openPage(const QString& url, const QString& titleKey) { push(localizedString(titleKey), url); }
        void f(bool on)
        {
            label->setText(localizedString(on ? QStringLiteral("On air") : "Off " "air"));
            label->setText(luvo_tools_detail::localizedFormat("%d coins", {QStringLiteral("not a key")}));
            label->setText(tr("Said:") + text("Give"));
            static const char* const rows[] = {textKey("HD"), "objectName"};
            const int n = 10'000; const char quote = '"';
            label->setText(localizedString(QStringLiteral("Line\nbreak \"quoted\"")));
        }
    )cpp")};
    const SourceFile caller{QStringLiteral("b.cpp"), QStringLiteral(R"cpp(
        void g() { screen->openPage(address, QStringLiteral("商城")); tr("elsewhere"); }
    )cpp")};
    const QList<TextKeyUse> uses = findTextKeys({wrappers, caller});
    EXPECT_EQ(keysOf(uses),
              (QStringList{"On air", "Off air", "%d coins", "Said:", "Give", "HD", "Line\nbreak \"quoted\"", "商城"}))
        << qPrintable(keysOf(uses).join(u'|'));
    ASSERT_FALSE(uses.isEmpty());
    EXPECT_EQ(uses.last().location, QStringLiteral("b.cpp:2"));
}

TEST(TextKeys, EveryKeyTheApplicationUsesHasATextInItsLanguage)
{
    const QList<SourceFile> sources = readSources(sourceRoot(), {QStringLiteral("Luvo"), QStringLiteral("platform")});
    const QList<TextKeyUse> uses = findTextKeys(sources);
    // A scanner that stopped seeing calls would pass with nothing to check.
    ASSERT_GT(uses.size(), 400);
    const QJsonObject table = stringTable();
    QStringList missing;
    for (const TextKeyUse& use : uses) {
        if (!table.contains(use.key) && !missing.contains(use.key))
            missing.append(use.key);
    }
    QString where;
    for (const QString& key : missing) {
        for (const TextKeyUse& use : uses)
            if (use.key == key) {
                where += QStringLiteral("  \"%1\" (%2)\n").arg(key, use.location);
                break;
            }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " keys without a text in Localizable.json:\n"
                                   << qPrintable(where);

    // The texts are the application's language: one made of English words is a key's own text
    // copied, not a translation. Names of brands, platforms and units may stay as they are.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{3,}.*\\s.*[A-Za-z]{3,}"));
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    QStringList english;
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString text = it.value().toString();
        if (words.match(text).hasMatch() && !chinese.match(text).hasMatch())
            english.append(it.key() + QStringLiteral(" = ") + text);
    }
    EXPECT_TRUE(english.isEmpty()) << qPrintable(english.join(u'\n'));
}

} // namespace
