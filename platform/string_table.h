// The application's string table: every user-visible text is looked up by its key (often the
// English sentence) in the package's Localizable.json, a flat JSON object of key to text. A key
// without an entry stands for itself.
//
//   label->setText(localizedString("NoNetwork"));
#pragma once

#include <QString>

class StringTable {
public:
    // The text for `key` in table `table` (<table>.json in the package), else `key`. Any thread.
    static QString lookup(const QString& key, const QString& table = QStringLiteral("Localizable"));
    // Forgets the parsed tables (tests that change resources).
    static void reload();
};

inline QString localizedString(const QString& key)
{
    return StringTable::lookup(key);
}
