// Finds the string-table keys a C++ source passes to the table: the literals given to
// localizedString, to localizedFormat (its format, the first argument) and to textKey (the marker
// for keys that reach the table through a row of a table or a variable), and the literals given to
// the sources' own helpers that hand a parameter on to one of those ("wrappers": a function or a
// lambda such as `QString tr(const char* key) { return localizedString(...key...); }`). A wrapper
// defined as a class member (`Class::name`) counts in every file; any other only in its own file.
#pragma once

#include <QList>
#include <QString>

struct TextKeyUse {
    QString key;      // the literal's text, adjacent literals joined, escapes undone
    QString location; // "<file>:<line>"
};

struct SourceFile {
    QString name;
    QString text;
};

// Every key use in `files`, in file order.
QList<TextKeyUse> findTextKeys(const QList<SourceFile>& files);

// The .cpp and .h files under `root`/`folder` for each folder, read whole.
QList<SourceFile> readSources(const QString& root, const QStringList& folders);
