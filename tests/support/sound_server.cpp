#include "tests/support/sound_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace luvotest {

using namespace std::chrono_literals;

namespace {

constexpr const char* kSink = "luvo_null";
constexpr const char* kToneSource = "luvo_tone";
constexpr const char* kLateToneSource = "luvo_late_tone";
constexpr int kLateToneRate = 8000;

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

// The late tone: a capture device that starts when a recording opens it (as a sound server wakes
// a suspended microphone) and hands over each block once the time it lasts has passed. The pipe
// source reads its FIFO only while recorded, so the writer follows the server's events: it writes
// while a recording is open (the source outputs the server did not have at the start, the
// monitor's), and empties the FIFO when none is, so nothing stale waits for the next recording. The
// FIFO is held open for reading too, and written without blocking: a server that went away neither
// stops the process (no broken pipe) nor the writer (a full pipe drops the block).
struct ScopedSoundServer::LateTone {
    LateTone(const std::string& fifo, std::string eventsLog, std::set<int> others)
        : fd(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)),
          events(std::move(eventsLog)),
          others(std::move(others))
    {
        if (fd >= 0)
            thread = std::thread([this] { run(); });
    }
    ~LateTone()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            close(fd);
    }
    // The recordings open now, from the server's events (lines "Event 'new' on source-output #3").
    void followEvents(std::set<int>* recordings)
    {
        std::istringstream lines(readFile(events));
        recordings->clear();
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("on source-output #");
            if (at == std::string::npos)
                continue;
            const int index = std::atoi(line.c_str() + at + 18);
            if (line.find("'new'") != std::string::npos && !others.count(index))
                recordings->insert(index);
            else if (line.find("'remove'") != std::string::npos)
                recordings->erase(index);
        }
    }
    void run()
    {
        const auto block = std::chrono::milliseconds(kLateToneBlockMs);
        std::vector<int16_t> samples(std::size_t(kLateToneRate) * kLateToneBlockMs / 1000);
        std::set<int> recordings;
        bool capturing = false;
        int64_t written = 0;
        auto due = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return stopping; })) {
            followEvents(&recordings);
            const auto now = std::chrono::steady_clock::now();
            if (capturing != !recordings.empty()) {
                capturing = !capturing;
                due = now + block;
                char stale[4096];
                while (read(fd, stale, sizeof stale) > 0) {
                }
            }
            if (!capturing || now < due)
                continue;
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(std::lround(
                    8000 * std::sin(2 * std::numbers::pi * 440 * double(written + int64_t(i)) / kLateToneRate)));
            written += int64_t(samples.size());
            due += block;
            [[maybe_unused]] const ssize_t ignored = write(fd, samples.data(), samples.size() * sizeof(int16_t));
        }
    }

    int fd = -1;
    const std::string events;
    const std::set<int> others;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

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
    const std::string fifo = dir_ + "/microphone.fifo";
    if (microphone == Microphone::Tone)
        command.push_back("--load=module-sine-source source_name=" + std::string(kToneSource) + " frequency=440");
    if (microphone == Microphone::LateTone)
        command.push_back("--load=module-pipe-source source_name=" + std::string(kLateToneSource) + " file=" + fifo +
                          " format=s16le rate=" + std::to_string(kLateToneRate) + " channels=1");
    command.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket);
    if (!server_.start(command, dir_ + "/server.log"))
        return;
    replaceEnv("PULSE_SERVER", address_, &hadServer_, &previousServer_);
    replaceEnv("PULSE_COOKIE", dir_ + "/cookie", &hadCookie_, &previousCookie_);
    if (!waitUntil([&] { return !server_.running() || pactl("info", nullptr); }, 10s) || !server_.running())
        return;
    if (microphone == Microphone::Tone && !pactl("set-default-source " + std::string(kToneSource), nullptr))
        return;
    if (microphone == Microphone::LateTone && !pactl("set-default-source " + std::string(kLateToneSource), nullptr))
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
    if (!waitUntil([&] { return monitorLevel().frames > 0; }, 10s))
        return;
    if (microphone == Microphone::LateTone) {
        std::string outputs;
        if (!pactl("list short source-outputs", &outputs))
            return;
        std::set<int> monitor;
        std::istringstream lines(outputs);
        for (std::string line; std::getline(lines, line);)
            monitor.insert(std::atoi(line.c_str()));
        lateTone_ = std::make_unique<LateTone>(fifo, dir_ + "/events.log", std::move(monitor));
        if (lateTone_->fd < 0)
            return;
    }
    ok_ = true;
}

ScopedSoundServer::~ScopedSoundServer()
{
    lateTone_.reset();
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
