// Fills the placeholders of a format taken from the string table. Translations are data, so only
// the placeholders these tools use are understood, each only with an argument of its own kind:
// "%d" and "%02d" take an integer, "%.2f" and "%.1f" a double, "%@" a text, "%%" is a percent sign. A
// placeholder without a matching argument stays as it is, so a translated text can never make us
// read an argument that is not there.
#pragma once

#include <QString>

#include <initializer_list>
#include <variant>

namespace luvo_tools_detail {

using FormatArgument = std::variant<int, double, QString>;

QString fillFormat(const QString& format, std::initializer_list<FormatArgument> arguments);

// fillFormat of the string table's text for `key`.
QString localizedFormat(const char* key, std::initializer_list<FormatArgument> arguments);

} // namespace luvo_tools_detail
