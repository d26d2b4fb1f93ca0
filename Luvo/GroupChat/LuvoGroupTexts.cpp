#include "Luvo/GroupChat/LuvoGroupTexts.h"

#include <QTextBoundaryFinder>

namespace LuvoGroupTexts {

QString wholePrefix(const QString& text, int max)
{
    if (text.size() <= max)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(max);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(qMax(0, int(finder.position())));
}

QString trimBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c.category() == QChar::Separator_Space || c == u'\t'; };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace LuvoGroupTexts
