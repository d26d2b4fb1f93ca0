/*
 * Keeps at most one open message in file-wide state: present fills it, finish empties it and hands
 * the result to its callback.
 */
#include "platform/message_compose.h"

#include <optional>

namespace {

struct Open {
    QString body;
    std::function<void(MessageCompose::Result)> finished;
};

bool canSend = false;
std::optional<Open> open;

} // namespace

bool MessageCompose::canSendText()
{
    return canSend;
}

void MessageCompose::setCanSendText(bool can)
{
    canSend = can;
}

void MessageCompose::present(const QString& body, std::function<void(Result)> finished)
{
    finish(Result::Cancelled);
    open = Open{body, std::move(finished)};
}

QString MessageCompose::openBody()
{
    return open ? open->body : QString();
}

bool MessageCompose::finish(Result result)
{
    if (!open)
        return false;
    // The callback is taken out and the message closed first, so a message presented from inside
    // the callback survives.
    auto finished = std::move(open->finished);
    open.reset();
    if (finished)
        finished(result);
    return true;
}
