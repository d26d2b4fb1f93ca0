#include "tests/support/desktop.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace luvotest {

using namespace std::chrono_literals;

namespace {

constexpr const char* kOtherTitle = "luvo-test-other";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of `key` in xdotool's --shell output ("KEY=value" lines).
std::optional<int> shellValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0)
            return std::atoi(line.c_str() + key.size() + 1);
    }
    return std::nullopt;
}

} // namespace

ScopedDesktop::ScopedDesktop()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "luvo-desktop-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    dir_ = pattern;
    // The server takes the first display no other server holds and names it once it listens: no
    // scan of the displays in use, which a server starting at the same moment could take between
    // the look and ours.
    const std::string named = dir_ + "/display";
    if (!server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                       dir_ + "/xvfb.log", named))
        return;
    if (waitUntil([&] { return !server_.running() || readFile(named).find('\n') != std::string::npos; }, 10s) &&
        server_.running()) {
        const std::string text = readFile(named);
        const std::string number = text.substr(0, text.find('\n'));
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display_ = ":" + number;
    }
    if (display_.empty())
        return;
    const char* old = std::getenv("DISPLAY");
    hadDisplay_ = old != nullptr;
    previousDisplay_ = old ? old : "";
    setenv("DISPLAY", display_.c_str(), 1);
    // The window manager with its packaged configuration, no session manager; it is up once it
    // names itself on the root window.
    if (!manager_.start({"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"}, dir_ + "/openbox.log"))
        return;
    ok_ = waitUntil(
              [&] {
                  const auto check = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                  return !manager_.running() || (check && check->find("window id") != std::string::npos);
              },
              10s) &&
          manager_.running();
}

ScopedDesktop::~ScopedDesktop()
{
    other_.stop(1s);
    manager_.stop(2s);
    server_.stop(2s);
    if (!display_.empty()) {
        if (hadDisplay_)
            setenv("DISPLAY", previousDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string ScopedDesktop::errorLog() const
{
    return dir_.empty() ? "no temporary folder"
                        : "Xvfb:\n" + readFile(dir_ + "/xvfb.log") + "openbox:\n" + readFile(dir_ + "/openbox.log");
}

std::optional<std::string> ScopedDesktop::run(const std::vector<std::string>& argv) const
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::freopen("/dev/null", "w", stderr);
        setenv("DISPLAY", display_.c_str(), 1);
        // No step a test asks for may hang it: the window manager's part comes within seconds.
        std::vector<std::string> bounded{"timeout", "10"};
        bounded.insert(bounded.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (const std::string& a : bounded)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

std::vector<unsigned long> ScopedDesktop::windowsTitled(const std::string& title) const
{
    std::vector<unsigned long> windows;
    const auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found)
        return windows;
    std::istringstream lines(*found);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            windows.push_back(std::stoul(line));
    }
    return windows;
}

std::optional<ScopedDesktop::Place> ScopedDesktop::placeOf(unsigned long window) const
{
    const auto shell = run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    if (!shell)
        return std::nullopt;
    const auto x = shellValue(*shell, "X"), y = shellValue(*shell, "Y");
    const auto width = shellValue(*shell, "WIDTH"), height = shellValue(*shell, "HEIGHT");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return Place{*x, *y, *width, *height};
}

bool ScopedDesktop::isMinimised(unsigned long window) const
{
    const auto state = run({"xprop", "-id", std::to_string(window), "_NET_WM_STATE"});
    return state && state->find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

unsigned long ScopedDesktop::activeWindow() const
{
    const auto active = run({"xdotool", "getactivewindow"});
    return active ? std::strtoul(active->c_str(), nullptr, 10) : 0;
}

bool ScopedDesktop::move(unsigned long window, int x, int y)
{
    return run({"xdotool", "windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)})
        .has_value();
}

bool ScopedDesktop::minimise(unsigned long window)
{
    return run({"xdotool", "windowminimize", "--sync", std::to_string(window)}).has_value();
}

bool ScopedDesktop::activate(unsigned long window)
{
    return run({"xdotool", "windowactivate", "--sync", std::to_string(window)}).has_value();
}

unsigned long ScopedDesktop::openOtherWindow()
{
    if (!other_.running() &&
        !other_.start({"xmessage", "-title", kOtherTitle, "-geometry", "+700+100", "another application"},
                      dir_ + "/other.log"))
        return 0;
    unsigned long other = 0;
    waitUntil(
        [&] {
            const auto windows = windowsTitled(kOtherTitle);
            other = windows.empty() ? 0 : windows.front();
            return other != 0;
        },
        10s);
    return other && activate(other) ? other : 0;
}

} // namespace luvotest
