#include "native/src/giftengine/scene/MessageBox.h"

#include <cstdio>

namespace scene2d {

namespace {
std::vector<MessageBoxEntry>& entries()
{
    static std::vector<MessageBoxEntry> shown;
    return shown;
}
} // namespace

void messageBox(const std::string& text, const std::string& title)
{
    std::fprintf(stderr, "<%s : %d> %s\n%s: %s\n-------\n", __FILE__, __LINE__, __func__, title.c_str(), text.c_str());
    entries().push_back({text, title});
}

const std::vector<MessageBoxEntry>& shownMessages()
{
    return entries();
}
void clearShownMessages()
{
    entries().clear();
}

} // namespace scene2d
