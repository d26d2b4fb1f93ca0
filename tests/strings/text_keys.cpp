#include "tests/strings/text_keys.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

using Span = std::pair<qsizetype, qsizetype>; // [first, last)
using KeyTakers = QHash<QString, QSet<int>>;  // function name -> indexes of its key arguments

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Index just past the string literal that opens at `i`.
qsizetype skipString(const QString& s, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < s.size() && s[j] != u'"')
        j += s[j] == u'\\' ? 2 : 1;
    return j + 1;
}

// Index just past the character literal (or digit separator, as in 10'000) at `i`.
qsizetype skipQuote(const QString& s, qsizetype i)
{
    if (i > 0 && s[i - 1].isLetterOrNumber())
        return i + 1;
    qsizetype j = i + 1;
    while (j < s.size() && s[j] != u'\'')
        j += s[j] == u'\\' ? 2 : 1;
    return j + 1;
}

// The source with its comments blanked, newlines kept, so offsets and lines stay as they were.
QString withoutComments(const QString& s)
{
    QString out = s;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == u'"') {
            i = skipString(s, i);
        } else if (s[i] == u'\'') {
            i = skipQuote(s, i);
        } else if (s[i] == u'/' && i + 1 < s.size() && (s[i + 1] == u'/' || s[i + 1] == u'*')) {
            qsizetype end = s[i + 1] == u'/' ? s.indexOf(u'\n', i) : s.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? s.size() : (s[i + 1] == u'/' ? end : end + 2);
            for (; i < end; ++i)
                if (out[i] != u'\n')
                    out[i] = u' ';
        } else {
            ++i;
        }
    }
    return out;
}

// The index of the bracket closing the one at `open`, or -1.
qsizetype closing(const QString& s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size();) {
        const QChar c = s[i];
        if (c == u'"') {
            i = skipString(s, i);
            continue;
        }
        if (c == u'\'') {
            i = skipQuote(s, i);
            continue;
        }
        if (c == u'(' || c == u'{' || c == u'[')
            ++depth;
        else if ((c == u')' || c == u'}' || c == u']') && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

// The top-level comma-separated parts of s[first, last).
QList<Span> splitArguments(const QString& s, qsizetype first, qsizetype last)
{
    QList<Span> parts;
    qsizetype start = first;
    for (qsizetype i = first; i < last;) {
        const QChar c = s[i];
        if (c == u'"') {
            i = skipString(s, i);
        } else if (c == u'\'') {
            i = skipQuote(s, i);
        } else if (c == u'(' || c == u'{' || c == u'[') {
            const qsizetype end = closing(s, i);
            i = end < 0 ? last : end + 1;
        } else if (c == u',') {
            parts.append({start, i});
            start = ++i;
        } else {
            ++i;
        }
    }
    if (!s.mid(start, last - start).trimmed().isEmpty())
        parts.append({start, last});
    return parts;
}

QString unescaped(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const QChar c = body[++i];
        switch (c.unicode()) {
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '0': out += QChar(0); break;
        default: out += c; break; // \" \\ \' and the rest stand for themselves
        }
    }
    return out;
}

// The name called with the bracket at `open` ("" for a grouping bracket).
QString calledName(const QString& s, qsizetype open)
{
    qsizetype end = open;
    while (end > 0 && s[end - 1].isSpace())
        --end;
    qsizetype start = end;
    while (start > 0 && isWordChar(s[start - 1]))
        --start;
    return s.mid(start, end - start);
}

// Calls that only spell a text: their literal is the text itself.
bool spellsLiteral(const QString& name)
{
    static const QSet<QString> spellers = {"",           "QStringLiteral", "QLatin1String", "QLatin1StringView",
                                           "QString",    "fromUtf8",       "fromLatin1",    "QByteArrayLiteral",
                                           "QStringView"};
    return spellers.contains(name);
}

// The literals of s[first, last): adjacent literals ("a" "b") join into one.
QStringList literals(const QString& s, qsizetype first, qsizetype last)
{
    QStringList found;
    bool joining = false;
    for (qsizetype i = first; i < last;) {
        const QChar c = s[i];
        if (c == u'"') {
            const qsizetype end = skipString(s, i);
            const QString text = unescaped(QStringView(s).mid(i + 1, end - i - 2));
            if (joining)
                found.last() += text;
            else
                found.append(text);
            joining = true;
            i = end;
            continue;
        }
        if (c == u'\'') {
            i = skipQuote(s, i);
        } else if (c == u'(' && !spellsLiteral(calledName(s, i))) {
            // childText("owner"): an argument of some other call, not a key
            const qsizetype end = closing(s, i);
            i = end < 0 ? last : end + 1;
        } else {
            ++i;
        }
        if (!c.isSpace())
            joining = false;
    }
    return found;
}

bool containsWord(const QString& s, Span span, const QString& word)
{
    for (qsizetype at = s.indexOf(word, span.first); at >= 0 && at + word.size() <= span.second;
         at = s.indexOf(word, at + 1)) {
        const bool before = at > 0 && isWordChar(s[at - 1]);
        const bool after = at + word.size() < s.size() && isWordChar(s[at + word.size()]);
        if (!before && !after)
            return true;
    }
    return false;
}

struct Call {
    qsizetype at;          // where the name begins
    QList<Span> arguments; // each argument's text
};

// Every call (or definition: it looks the same) of `name` in `s`.
QList<Call> callsOf(const QString& s, const QString& name)
{
    QList<Call> calls;
    for (qsizetype at = s.indexOf(name); at >= 0; at = s.indexOf(name, at + 1)) {
        if ((at > 0 && isWordChar(s[at - 1])) || (at + name.size() < s.size() && isWordChar(s[at + name.size()])))
            continue;
        qsizetype open = at + name.size();
        while (open < s.size() && s[open].isSpace())
            ++open;
        if (open >= s.size() || s[open] != u'(')
            continue;
        const qsizetype close = closing(s, open);
        if (close > open)
            calls.append({at, splitArguments(s, open + 1, close)});
    }
    return calls;
}

struct Definition {
    QString name;
    bool member = false;    // Class::name: callable from other files
    QStringList parameters; // names
    Span body;
};

QString parameterName(const QString& s, Span span)
{
    QString text = s.mid(span.first, span.second - span.first);
    text = text.left(text.indexOf(u'=') < 0 ? text.size() : text.indexOf(u'=')).trimmed();
    qsizetype end = text.size();
    while (end > 0 && !isWordChar(text[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    return text.mid(start, end - start);
}

// The functions and named lambdas defined in `s`.
QList<Definition> definitions(const QString& s)
{
    static const QSet<QString> keywords = {"if",     "for",      "while",   "switch",        "catch",  "return",
                                           "sizeof", "decltype", "alignof", "static_assert", "defined"};
    static const QRegularExpression function(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
    static const QRegularExpression lambda(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*=\\s*\\[[^\\]]*\\]\\s*\\("));
    static const QRegularExpression qualifiers(
        QStringLiteral("^\\s*(?:(?:const|override|noexcept|final|mutable)\\s*)*(?:->\\s*[\\w:<>,&*\\s]+)?\\{"));
    QList<Definition> found;
    const auto add = [&](const QString& name, bool member, qsizetype open) {
        const qsizetype close = closing(s, open);
        if (close < 0)
            return;
        const QRegularExpressionMatch tail = qualifiers.match(QStringView(s).mid(close + 1));
        if (!tail.hasMatch())
            return;
        const qsizetype brace = close + tail.capturedLength();
        Definition definition{name, member, {}, {brace, closing(s, brace)}};
        if (definition.body.second < 0)
            return;
        for (const Span& parameter : splitArguments(s, open + 1, close))
            definition.parameters.append(parameterName(s, parameter));
        found.append(definition);
    };
    for (auto it = function.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (keywords.contains(m.captured(1)))
            continue;
        const bool member = m.capturedStart(1) >= 2 && s.mid(m.capturedStart(1) - 2, 2) == QLatin1String("::");
        add(m.captured(1), member, m.capturedEnd() - 1);
    }
    for (auto it = lambda.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(m.captured(1), false, m.capturedEnd() - 1);
    }
    return found;
}

// Adds to `takers` each definition that hands a parameter on to a key argument of a known taker;
// true when something was added.
bool learnWrappers(const QString& s, const QList<Definition>& defs, const KeyTakers& visible, KeyTakers& takers)
{
    bool learned = false;
    for (const Definition& def : defs) {
        for (auto taker = visible.begin(); taker != visible.end(); ++taker) {
            for (const Call& call : callsOf(s, taker.key())) {
                if (call.at < def.body.first || call.at > def.body.second)
                    continue;
                for (int index : taker.value()) {
                    // An argument with literals of its own has its keys there ("a ? "x" : "y"").
                    if (index >= call.arguments.size() ||
                        !literals(s, call.arguments[index].first, call.arguments[index].second).isEmpty())
                        continue;
                    for (int p = 0; p < def.parameters.size(); ++p) {
                        if (!def.parameters[p].isEmpty() && containsWord(s, call.arguments[index], def.parameters[p]) &&
                            !takers[def.name].contains(p)) {
                            takers[def.name].insert(p);
                            learned = true;
                        }
                    }
                }
            }
        }
    }
    return learned;
}

} // namespace

QList<TextKeyUse> findTextKeys(const QList<SourceFile>& files)
{
    QList<QString> texts;
    QList<QList<Definition>> defs;
    for (const SourceFile& file : files) {
        texts.append(withoutComments(file.text));
        defs.append(definitions(texts.last()));
    }

    KeyTakers global = {{QStringLiteral("localizedString"), {0}},
                        {QStringLiteral("localizedFormat"), {0}},
                        {QStringLiteral("textKey"), {0}}};
    QList<KeyTakers> local(files.size());
    // What a file sees: the global takers, less the names it defines for itself (its own `fail`
    // is not another class's), plus its own wrappers.
    const auto visibleIn = [&](qsizetype f) {
        KeyTakers visible = global;
        for (const Definition& def : defs[f])
            if (!def.member)
                visible.remove(def.name);
        visible.insert(QStringLiteral("localizedString"), {0});
        visible.insert(QStringLiteral("localizedFormat"), {0});
        visible.insert(QStringLiteral("textKey"), {0});
        for (auto it = local[f].begin(); it != local[f].end(); ++it)
            visible[it.key()] += it.value();
        return visible;
    };
    // Wrappers of wrappers: learn until nothing new turns up.
    for (bool again = true; again;) {
        again = false;
        for (qsizetype f = 0; f < files.size(); ++f) {
            const KeyTakers visible = visibleIn(f);
            QList<Definition> members, others;
            for (const Definition& def : defs[f])
                (def.member ? members : others).append(def);
            again |= learnWrappers(texts[f], members, visible, global);
            again |= learnWrappers(texts[f], others, visible, local[f]);
        }
    }

    QList<std::pair<qsizetype, TextKeyUse>> found; // by offset within its file
    QList<TextKeyUse> uses;
    for (qsizetype f = 0; f < files.size(); ++f) {
        const KeyTakers visible = visibleIn(f);
        const QString& s = texts[f];
        for (auto taker = visible.begin(); taker != visible.end(); ++taker) {
            for (const Call& call : callsOf(s, taker.key())) {
                for (int index : taker.value()) {
                    if (index >= call.arguments.size())
                        continue;
                    const Span arg = call.arguments[index];
                    const QString where =
                        QStringLiteral("%1:%2").arg(files[f].name).arg(s.left(call.at).count(u'\n') + 1);
                    for (const QString& key : literals(s, arg.first, arg.second))
                        found.append({arg.first, {key, where}});
                }
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& use : std::as_const(found))
            uses.append(use.second);
        found.clear();
    }
    return uses;
}

QList<SourceFile> readSources(const QString& root, const QStringList& folders)
{
    QList<SourceFile> files;
    for (const QString& folder : folders) {
        QDirIterator it(root + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                files.append({file.fileName().mid(root.size() + 1), QString::fromUtf8(file.readAll())});
        }
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return files;
}
