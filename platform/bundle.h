// The application package: the read-only resources the application ships with (the information
// list Info.json, the string table, pictures, pages). They live in $LUVO_RESOURCES, or in the
// source tree's Luvo/Resources when that is not set.
#pragma once

#include <QString>

class Bundle {
public:
    static QString resourcePath();
    // <resources>/<name>.<type> (or <resources>/<name> when `type` is empty), or a null text when
    // there is no such file. `name` may hold subfolders ("Chat/index").
    static QString pathForResource(const QString& name, const QString& type = {});
};
