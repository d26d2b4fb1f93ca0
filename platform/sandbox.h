// The application's sandbox: its private folders under one root. The root is $LUVO_HOME, or
// ~/.luvo when that is not set; the environment is read on every call, so a test can move the
// sandbox by setting LUVO_HOME. Folders are created when first asked for, readable by their owner
// alone (0700); one an older run left open to others is closed to them when asked for.
#pragma once

#include <QString>

class Sandbox {
public:
    static QString homePath();               // the root
    static QString documentsPath();          // <root>/Documents
    static QString libraryPath();            // <root>/Library
    static QString applicationSupportPath(); // <root>/Library/Application Support (the stores)
    static QString cachesPath();             // <root>/Library/Caches
    static QString preferencesPath();        // <root>/Library/Preferences (user defaults)
    static QString tmpPath();                // <root>/tmp
};
