// Marks a literal as a key of the string table that reaches localizedString later, from a row of a
// table or through a variable, so the check that every key has a text finds it:
//
//   static const char* const titles[] = {textKey("HD"), textKey("Video")};
//   label->setText(localizedString(QString::fromLatin1(titles[type])));
#pragma once

// Returns the literal unchanged.
template <typename Text>
constexpr Text textKey(Text key)
{
    return key;
}
