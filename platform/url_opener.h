// The platform's URL opening: hands a link to whatever the system opens it with (the store, the
// browser). There is no store here: links go to the desktop's handler when it has one, and tests
// install a handler of their own to see what the application opened. Main thread.
#pragma once

#include <QUrl>

#include <functional>

class UrlOpener {
public:
    using Handler = std::function<bool(const QUrl& url)>;

    // True when the link was taken.
    static bool openURL(const QUrl& url);
    // Replaces the handler (an empty one restores the desktop's).
    static void setHandler(Handler handler);
};
