// The display rules the message centre and the typed lists share: the time text, the two emoticon
// markups, the own-nickname rewrite of comment texts and the text of a group row. Pure functions;
// any thread.
//
// Message texts come from other users: they become markup only escaped, "&" first, so the only
// markup in the result is our own emoticon pictures.
#pragma once

#include "platform/uikit/image.h"

#include <QString>

#include <optional>

class LuvoXMPPGroupMostRecentMessageObject;

namespace LuvoMessageTexts {

// The row time of a time in milliseconds; the application card hides the year of last year.
QString timeText(double milliseconds, bool hideLastYear = false);

// Stage and group texts: nullopt when the text holds no "[x_<two digits><letters>]" code (shown as
// plain text); otherwise the escaped text with each code as its picture at 20 x 20.
std::optional<QString> groupEmoticonMarkup(const QString& text);
// Texts of the typed lists: nullopt without a "[<letters>]" code; otherwise the news feed's rich
// markup of the escaped text.
std::optional<QString> roomEmoticonMarkup(const QString& text);
// A comment notice "xx<nickname>:<rest>" addressed to `nickname` shown as "<Me>：<rest>"; any other
// text unchanged.
QString rewriteOwnNickname(const QString& text, const QString& nickname);
// The text of a group row: the own message as it is; a system notice with the sender's id replaced
// by the sender's name when the notice begins with it; anybody else's as "<name>：<text>".
QString groupRowText(const LuvoXMPPGroupMostRecentMessageObject& row, int myUserId);

// The pictures the markups name: the classic emoticons and the package's pictures.
ImagePtr emoticonPicture(const QString& src);

} // namespace LuvoMessageTexts
