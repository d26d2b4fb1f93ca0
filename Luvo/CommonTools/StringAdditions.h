// Small operations on texts that screens of several areas share: trimming, the display length of
// mixed Latin and Chinese text, a digits-only test, per-user file paths in the caches folder and
// percent encoding. Pure functions of their inputs, except the path operations, which create
// folders. Any thread.
#pragma once

#include <QString>

namespace StringAdditions {

// Without leading and trailing white space and line ends.
QString trim(const QString& text);
// Display length: every UTF-16 unit below 128 counts one half, every other unit one, a final half
// counting as one.
unsigned int unicodeLengthOfString(const QString& text);
// Not empty and every UTF-16 unit a decimal digit (of any script).
bool isDigitSymbol(const QString& text);
// <caches>/<text>; null when `text` would lead out of the caches folder.
QString appendForPath(const QString& text);
// <caches>/<dir><userId>/<file>, the folder created (with intermediate folders) when missing;
// null when the parts would lead out of the caches folder or out of that folder.
QString getFilePathWithDirWithUserIDFile(const QString& dir, int userId, const QString& file);
// A reply's path prefix and a path joined by exactly one "/"; the path as it is when there is no prefix.
QString joinPath(const QString& prefix, const QString& path);
// Percent encoding of the UTF-8 bytes; only letters, digits and "-._~" stay as they are.
QString URLEncodedString(const QString& text);
// Every percent escape replaced, read as UTF-8; null when an escape is malformed or the bytes
// are not UTF-8.
QString URLDecodedString(const QString& text);

} // namespace StringAdditions
