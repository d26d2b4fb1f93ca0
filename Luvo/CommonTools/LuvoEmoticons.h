// The classic emoticons as text: the one table tying each emoticon's index (its place in the
// pickers and in LuvoIconManager), the code a user types ("/鼓掌"), its picture and the network name
// that chat texts carry as "[x_<network name>]"; and the markup rules built on it. Pure functions.
//
//   const QString wire = LuvoEmoticons::textToNetwork(LuvoTools::filterBadWords(typed));
//   label->setText(LuvoEmoticons::replaceNetwork2Html(wire));
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace LuvoEmoticons {

struct Row {
    const char* code;    // UTF-8
    bool stringTable;    // the code goes through the default string table
    const char* picture; // in the application package
    const char* networkName;
};

inline constexpr int kCount = 35;

// Row i is the emoticon of index i.
const std::array<Row, kCount>& table();

// The picture of `index` ("01good.gif"); a null text outside the table.
QString pictureName(int index);
// "[x_01good]" for index 0; a null text outside the table.
QString networkForm(int index);
// The 35 codes in index order, each resolved through the string table where the table says so;
// built afresh on every call, so a changed string table shows at once.
QStringList codes();

// What a sender puts on the wire: every code anywhere in the text replaced by its network form
// (no code contains another, so the order does not matter).
QString textToNetwork(const QString& text);

// Every network form in `text` ("[x_" two digits, two or more lower-case letters, "]") replaced by
// `replacement`, in which "\\1" stands for the network name. Nothing else of the text changes.
QString replaceNetworkCodes(const QString& text, const QString& replacement);

// A group message's text as rich-text markup: angle brackets escaped (nothing else), then each
// network form as its picture at 20 x 20 points.
QString replaceNetwork2Html(const QString& text);

} // namespace LuvoEmoticons
