#include "tests/support/sound_server.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace luvotest {

using namespace std::chrono_literals;

namespace {

constexpr const char* kSink = "luvo_null";
constexpr const char* kToneSource = "luvo_tone";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int countLines(const std::string& text, const std::string& part)
{
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n += line.find(part) != std::string::npos;
    return n;
}

// Sets `name` for the process, keeping what it held so that restore() can put it back.
void replaceEnv(const char* name, const std::string& value, bool* had, std::string* previous)
{
    const char* old = std::getenv(name);
    *had = old != nullptr;
    *previous = old ? old : "";
    setenv(name, value.c_str(), 1);
}

void restoreEnv(const char* name, bool had, const std::string& previous)
{
    if (had)
        setenv(name, previous.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

ScopedSoundServer::ScopedSoundServer(Microphone microphone)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "luvo-pulse-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    dir_ = pattern;
    const std::string runtime = dir_ + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(dir_ + "/home");
    const std::string socket = runtime + "/native";
    address_ = "unix:" + socket;
    // Its own runtime folder, home and socket, none of the system's configuration (-n), and no
    // exit while idle: nothing of it meets another server on the machine.
    std::vector<std::string> command{"env",
                                     "XDG_RUNTIME_DIR=" + runtime,
                                     "PULSE_RUNTIME_PATH=" + runtime,
                                     "HOME=" + dir_ + "/home",
                                     "PULSE_STATE_PATH=" + dir_ + "/home",
                                     "pulseaudio",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "-n",
                                     "--use-pid-file=no",
                                     "--log-target=stderr",
                                     "--load=module-null-sink sink_name=" + std::string(kSink) + " rate=44100"};
    if (microphone == Microphone::Tone)
        command.push_back("--load=module-sine-source source_name=" + std::string(kToneSource) + " frequency=440");
    command.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket);
    if (!server_.start(command, dir_ + "/server.log"))
        return;
    replaceEnv("PULSE_SERVER", address_, &hadServer_, &previousServer_);
    replaceEnv("PULSE_COOKIE", dir_ + "/cookie", &hadCookie_, &previousCookie_);
    if (!waitUntil([&] { return !server_.running() || pactl("info", nullptr); }, 10s) || !server_.running())
        return;
    if (microphone == Microphone::Tone && !pactl("set-default-source " + std::string(kToneSource), nullptr))
        return;
    // The event log listens once it has heard of a client coming (another pactl's).
    events_.start({"pactl", "subscribe"}, dir_ + "/events.log");
    if (!waitUntil([&] { return pactl("info", nullptr) && !readFile(dir_ + "/events.log").empty(); }, 10s))
        return;
    monitor_.start({"parec", "-d", std::string(kSink) + ".monitor", "--format=s16le",
                    "--rate=" + std::to_string(kMonitorRate), "--channels=1", "--latency-msec=20", "--raw",
                    dir_ + "/monitor.raw"},
                   dir_ + "/monitor.log");
    // The recorder records once the monitor's silence arrives.
    ok_ = waitUntil([&] { return monitorLevel().frames > 0; }, 10s);
}

ScopedSoundServer::~ScopedSoundServer()
{
    monitor_.stop();
    events_.stop();
    server_.stop();
    restoreEnv("PULSE_SERVER", hadServer_, previousServer_);
    restoreEnv("PULSE_COOKIE", hadCookie_, previousCookie_);
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string ScopedSoundServer::errorLog() const
{
    return readFile(dir_ + "/server.log") + readFile(dir_ + "/monitor.log");
}

bool ScopedSoundServer::pactl(const std::string& arguments, std::string* output) const
{
    static int calls = 0;
    const std::string log = dir_ + "/pactl-" + std::to_string(++calls) + ".log";
    std::vector<std::string> argv{"pactl"};
    std::istringstream words(arguments);
    for (std::string word; words >> word;)
        argv.push_back(word);
    ChildProcess process;
    const bool ok = process.start(argv, log) && process.wait(10s) == 0;
    if (ok && output)
        *output = readFile(log);
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    return ok;
}

int ScopedSoundServer::streamsOpened() const
{
    return countLines(readFile(dir_ + "/events.log"), "Event 'new' on sink-input");
}

int ScopedSoundServer::streamsOpen() const
{
    std::string list;
    if (!pactl("list short sink-inputs", &list))
        return -1;
    return countLines(list, "\t");
}

ScopedSoundServer::Level ScopedSoundServer::monitorLevel(int64_t from) const
{
    const std::string bytes = readFile(dir_ + "/monitor.raw");
    Level level;
    level.frames = int64_t(bytes.size() / 2);
    for (size_t at = size_t(std::max<int64_t>(from, 0)) * 2; at + 1 < bytes.size(); at += 2) {
        const int sample = int16_t(uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)));
        const int magnitude = sample < 0 ? -sample : sample;
        level.peak = std::max(level.peak, magnitude);
        level.loudFrames += magnitude >= 3277;
    }
    return level;
}

} // namespace luvotest
