// The engine's message box: there is no dialog here, so messages are logged and kept for
// whoever wants to show or check them.
#pragma once

#include <string>
#include <vector>

namespace scene2d {

struct MessageBoxEntry {
    std::string text;
    std::string title;
};

void messageBox(const std::string& text, const std::string& title);
// Every message shown since the last clear, oldest first. Main thread only.
const std::vector<MessageBoxEntry>& shownMessages();
void clearShownMessages();

} // namespace scene2d
