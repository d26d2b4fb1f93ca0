// Text helpers of the group screens' forms.
#pragma once

#include <QString>

namespace LuvoGroupTexts {

// The longest start of `text` of at most `max` UTF-16 units that ends between two characters (an
// emoji or a letter with its marks is kept whole or left out whole).
QString wholePrefix(const QString& text, int max);
// Blanks trimmed from both ends: the space separators (the ideographic space too) and tabs, not
// line breaks.
QString trimBlanks(const QString& text);

} // namespace LuvoGroupTexts
