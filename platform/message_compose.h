// The platform's SMS compose screen. There is no telephony here: whether texts can be sent is what
// it was last set to (no, until then), and a composed message waits until somebody (a test, the
// developer) finishes it with a result. Main thread only.
#pragma once

#include <QString>

#include <functional>

class MessageCompose {
public:
    enum class Result { Cancelled = 0, Sent = 1, Failed = 2 };

    static bool canSendText();
    static void setCanSendText(bool can);

    // Shows the compose screen with `body`; `finished` hears the result once. A new message replaces
    // one still open, which is cancelled.
    static void present(const QString& body, std::function<void(Result)> finished);
    // The body of the message open now, or a null QString.
    static QString openBody();
    // Finishes the open message; false when none is open.
    static bool finish(Result result);
};
