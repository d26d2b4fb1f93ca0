// room_cpu [--seconds N] [--warmup S] [--no-demo] [--cpus LIST] [--app PATH]
//
// The share of one core a viewer's machine spends on a room. Set up as `make run` does: nginx with
// its RTMP module, luvo-feed publishing the generated picture and tone for room 100101 and
// luvo-devserver --demo (a gift and an award banner in every room every 20 s, a marquee group 8 s
// in and every 45 s after). Then, at the same time and on the same stream:
//   ours:   the application (Qt offscreen, software drawing) opened on the room's link: the room's
//           socket and chat page (its web view's helper processes are counted), the player's
//           RTMP, H.264 decoding, conversion to 32-bit and paced sound, the gift animations,
//           banners and marquee drawn over the video.
//   ffplay: the same stream decoded and shown in a 320 x 240 window of SDL's offscreen video
//           driver, its sound resampled and handed to SDL's dummy audio driver (no gifts, no chat).
// After the warm-up the bench checks that the application joined the room (the devserver logged
// the room's login on its socket) and fails when it did not. Then, over the same window, for both
// processes with their children (the application's web view helper processes among them): the CPU
// time (user + system) as a share of a core; the memory, resident (RSS) and proportional (PSS),
// the most seen in one-second samples, and the resident memory at the window's end with the
// application's main heap (the RSS of its "[heap]" mapping: what the heap holds from the system,
// its free pages included) at the end and at most. PSS splits each shared page evenly among every process
// that maps it, on the whole machine: other running copies of the application (tests, other
// builds, `make run`) and every other Qt program share the libraries' pages and take their parts,
// so a side's PSS falls as more of them run and is no figure to compare between runs. The output
// says so and counts the other copies of the application running at the window's end; RSS counts
// every page whole and is the memory figure compared. And the wake-ups (context switches of every
// thread) a second, with those of our player's own threads (named luvo-player, luvo-aac and
// luvo-sound) apart.
// Beside the totals, each side's threads by name with their share of a core over the window
// (utime + stime of /proc/<pid>/task/*/stat, the web view's helper processes' threads included), so
// a reader sees where the time goes.
// Goal: at or below ffplay's CPU, and under 400 MB resident in all.
// --no-demo leaves the demo's events out, to see what the events themselves cost.
//
// Placement: both sides are pinned to the same cores, --cpus (2,3 unless told), and share them:
// the application and ffplay are started under `taskset -c LIST`; what serves them (nginx, the
// feeder, which encodes the stream, and the devserver) runs on the cores left to the bench, so it
// takes nothing from either side. The output names the cores each side was found on and the load
// average before and after the window. The machine's other work is not placed: on a loaded
// machine both sides wait for the cores alike, but a figure taken at a high load is less sure.
// --app measures another build of the application against the same stream (before and after).
//
// Older figures (not pinned: both sides are trees of processes and threads, and the figure is CPU
// time, not wall time; the machine shared with five other builds). Three runs each, run by turns
// at load average 6-13, the application of 7e5fa70b and of the changes after it (the gift engine
// drawing at the shown size, the moving lines, the video's repaint and the display link on one
// grid of screen refreshes, text pictures kept without formatting keys, two software GL
// threads): before 1.51x, 1.60x, 1.65x (3.5-3.9 % of a core beside ffplay's 2.2-2.6 %), after
// 1.13x, 1.08x, 1.14x (2.4-2.7 %); 371-376 MB resident in all on both, wake-ups 530-590 a second
// before, 365-390 after (ffplay's 650-730). With --no-demo the application takes 0.9 % (0.4x): the
// gap is the demo's events. Where the application's CPU goes now (perf over 45 s of the window,
// a third fewer samples than before): painting on the main thread 29 % (each refresh while a
// line moves repaints the strip through the video, the seats strip's labels, whose text is laid
// out again at each paint, 4 %, and buttons), the gift engine's software GL 11 % on llvmpipe's
// threads and 5 % on the main thread, the player thread 11 % (H.264 decoding, the conversion to
// 32-bit and one copy of the picture), the sound threads 4 %, the moves' steps 3 %, the event
// loop itself most of the rest.
// Then labels keeping their lines shaped, not shaped again by drawText at each paint (the seats
// strip's names repaint under every moving line): three runs each, the application of 97b47462
// at load average 5-7.6 (the first with perf attached) 1.25x, 1.15x, 1.04x (2.4-3.4 % beside
// 2.3-2.7 %), after at load average 3-3.7 0.99x, 1.00x, 0.95x (2.2-2.5 % beside 2.3-2.5 %);
// 370-372 MB resident in all on both; wake-ups 350-410 a second before, 338-344 after. The
// load fell between those: run by turns at load average 2-2.8, before 1.01x, 1.07x, after 0.98x,
// 1.01x (2.3-2.5 % beside 2.3-2.4 %), a gain of some 3 %, at the edge of the runs' spread.
// Then views keeping their frames in a record beside the widget rather than in dynamic properties
// found by name (each step of a moving line read and set them about ten times): three runs each
// by turns, the application of c8f8af20 and after it, at load average 0.6-3.3: before 0.98x,
// 0.95x, 1.03x (2.3-2.5 % beside 2.4-2.5 %), after 0.95x, 0.88x, 0.89x (2.0-2.3 % beside
// 2.2-2.4 %); 371-372 MB resident in all on both, wake-ups 334-349 a second on both.
// Pinned (--cpus 2,3, both sides on cores 2 and 3, the helpers on the other six), three runs of the
// application of 39c30103 (whose painting is that of 5fc611b9), 45 s windows, on a machine loaded
// by the other engineers' builds (load average 34-41): 1.43x, 1.49x, 1.70x (8.6-8.9 % of a core
// beside ffplay's 5.1-6.2 %), 359-376 MB resident in all. By thread: the application's main thread
// 5.0-5.2 % (painting the moving lines and banners with what lies under them, and the event loop's
// own polling, about a third of it under this machine's costly system calls), its threads that
// carry no name of their own 1.0-1.2 %, luvo-player 0.6-1.0 %, luvo-sound 0.5-0.6 %, the
// gift engine's two llvmpipe threads 0.4 %, the web view's helper 0.3-0.4 %; ffplay's main thread
// 2.0-2.7 %, its read thread 0.9-1.1 %, its SDL llvmpipe threads 1.4-1.5 %. The goal is not met:
// the gap is on the application's main thread.
// Quieter, both sides on cores 6 and 7 (--cpus 6,7; nothing else placed on cores 5-7, the
// servers and the feeder on core 5, the bench itself run under `taskset -c 5-7`), the other engineers' builds on
// cores 0-4 (load average 8-19), 45 s windows: the build of b8214be2 1.40x, 1.54x, 1.37x (6.3-6.9 %
// of a core beside ffplay's 4.1-5.0 %), its main thread 3.7-4.2 %. There, while the marquee runs
// (most of the window) the main thread takes about 25 ms a second, a refresh's step about 0.4 ms:
// opening painters on the widgets the moving line uncovers (the video's, the lines layer's, the
// strip's, the line's) is the largest part, the loop's two polls and wake-up writes a refresh
// the next; while a gift plays it rises to about 75 ms a second (the gift engine's software GL,
// and the buttons over the stage measuring their titles at every paint). Then views opening no
// painter where they leave no mark and buttons measuring their titles once, by turns with the
// build before them (--app): before 1.45x, 1.50x, 1.48x, after 1.50x, 1.44x, 1.46x: no change
// the runs can show. The goal is not met. (Qt's own event loop in place of GLib's, tried the
// same way, cost more on the main thread, 5.1 % against 4.7-4.8 %, and was left out.)
// Then the gift engine's view drawing only the part of its frame that is not clear (and opening
// no painter where the stage repaints over a clear part), banner lines keeping their pieces' line
// heights and marquee lines building their picture's key once, by turns with the build before
// them (--app), both sides on cores 6 and 7 as above (servers and feeder on core 5, the bench
// under `taskset -c 5-7`), the other engineers' builds and tests on cores 0-4, load average
// 1.2-9.6, 60 s windows: before 1.50x, 1.51x, 1.53x (5.5-5.9 % of a core beside ffplay's
// 3.6-3.8 %), after 1.47x, 1.52x, 1.43x (4.9-7.0 % beside 3.4-4.8 %): within the runs' spread.
// By thread, before / after: the main thread 3.48-3.65 % / 3.00-4.36 %, luvo-player (RTMP and
// H.264 decoding) 0.42-0.45 % / 0.42-0.52 %, luvo-sound 0.23-0.30 % / 0.23-0.35 %, the gift
// engine's llvmpipe threads 0.33-0.38 % / 0.27-0.42 %, the RTMP socket's thread (no name of its
// own) 0.50-0.55 % / 0.45-0.73 %; ffplay's main thread 0.73-1.18 %, its read thread 0.80-1.22 %,
// its SDL llvmpipe threads 1.40-1.72 %. Where the main thread goes, from per-second samples (perf on
// cores 0-4): without the demo about 5-8 ms a second (the video's 10 frames a second, one paint
// pass each, about 30 polls a second); with the marquee running 16-20 ms (60 paint passes and
// 130-140 polls a second: every refresh repaints the moving line's rectangle through the video,
// the strip and any button over it); the first engine gift of the process about 250-400 ms in
// one second (loading the GL driver, 100-180 ms, then the context, its programs and llvmpipe's
// first shaders), then 35-45 ms a second while it plays; an award banner 25-35 ms once for its
// glow picture. Tried and dropped: the marquee's strip and lines counting as opaque and drawing a
// kept picture of the video beneath them: a view over the strip (the stage's buttons) still
// sends each step through the whole stage, and rebuilding the picture at each video frame
// through QWidget::render cost more than it saved (28-32 ms a second against 16-20 while the
// marquee runs). The goal is not met: the gap is the 50 extra paint passes a second the marquee
// costs and the gifts' GL.
// Then the video view keeping its picture already scaled to the view, opaque and 32-bit, made once
// per video frame or size, so that a pass of a moving line copies the strip's part of it instead of
// scaling the frame again: by turns with the build before it (--app), both sides on cores 6 and 7
// (servers and feeder on core 5, the bench under `taskset -c 5-7`), other engineers' builds and
// tests on cores 0-4, one-minute load average 0.3-5.4, 60 s windows: before 1.65x, 1.46x, 1.40x
// (4.4-5.4 % of a core beside ffplay's 3.0-3.8 %), after 1.60x, 1.43x, 1.48x (4.1-6.8 % beside
// 2.9-4.2 %; the first of them while a second copy of the bench ran under perf on cores 0-4, which
// raised both sides); 371-373 MB resident in all, wake-ups 285-306 a second on both. By thread,
// before / after: the main thread 2.78-3.30 % / 2.58-4.41 %, luvo-player 0.37-0.45 % / 0.37-0.53 %,
// luvo-sound 0.22-0.25 % / 0.18-0.27 %, llvmpipe 0.27-0.35 % / 0.30-0.41 %, the RTMP socket's
// thread 0.28-0.92 % / 0.33-0.55 %; ffplay's main thread 0.55-1.02 %, its read thread 0.65-1.02 %,
// its SDL llvmpipe threads 1.25-1.65 %. No change the runs can show, and perf of the main thread
// (30 s of each build in a copy of the bench on cores 0-4) gave the video view's paints 147 samples
// with the kept picture against 103 without: remaking it at each frame (a fill, the scaled drawing
// and then the copy to the window) costs more than scaling the few rows a line's step uncovers
// saves, and most of the view's cost is opening its painter. Dropped. What a marquee pass pays
// besides, from the same profiles (share of the main thread's samples): painting all widgets under
// the changed rectangles 43-46 % (the moving lines' and banners' pictures 9-11 %, rounded layer
// backgrounds 5 %, labels 2 %, the video 7-11 %, opening painters 5-7 %, the opaque-children region
// sums 2-3 %, the flush to the window 2 %), moving the line's widget (its old and new rectangles
// made dirty) 8-10 %, the event loop's polls and their preparing 13-21 %: apart from the polls each
// 0.3 % of a core or less, below the runs' spread of about 1.8 points on the main thread. The gift
// engine's context, programs and shaders are made per gift by the engine's lifecycle (each gift's
// player builds the engine and purges all of it when it stops); the profile puts a later gift's
// renderer at about 14 ms, 0.07 % of a core with a gift every 20 s, so keeping it would not show
// either. The goal is not met.
// At db179171, placed as above (the bench under `taskset -c 5-7`, --cpus 6,7), a fresh clone's
// checks running on cores 0-4 (load average 1.3-12.3), 60 s windows: 1.48x, 1.52x, 1.55x (7.2-8.2 %
// of a core beside ffplay's 4.9-5.4 %), our main thread 4.46-5.13 %; with --no-demo 0.66x (3.4 %
// beside 5.2 %, the main thread 0.80 %): the gap is the demo's drawing on the main thread.
// Memory over 20 minutes (--seconds 1200), two copies of the bench at once, each under `taskset -c
// 4-7` with --cpus 6,7 (both applications and both ffplays on cores 6 and 7, the servers on 4 and
// 5), the other engineers' builds on the machine (load average 18-25): the application of e97aa7cd
// (--app) held 404.1 MB at the window's end (406.0 at most), its main heap 47.3 MB resident
// throughout: each engine gift's renderer (the software GL context, the atlas and the frames, some
// 20 MB) went back to the heap, which kept the pages. With the heap's free pages given back to the
// system when an engine gift ends (malloc_trim once the engine and its view are gone): 375.6 MB at
// the end (392.6 at most, while a gift played), the main heap 23.3 MB (38.4 at most). The cost is
// the CPU: 10.0 % of a core against 9.5 % (main thread 6.52 % against 6.08 %; ffplay 6.0 % and
// 5.9 %), within the runs' spread but as measured per gift in the gift suite's room, pinned to two
// free cores: 50-125 ms more per engine gift, the trim itself 14-36 ms of it and the rest the next
// gift faulting its pages in again (some 4,100 more page faults), about 0.4 % of a core at the
// demo's pace.
#include "tests/support/rtmp_server.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRoom = 100101;

struct ProcStat {
    pid_t parent = 0;
    double seconds = 0; // user + system of the process and of its reaped children
};

// What one process tree holds and has done at one moment.
struct TreeSample {
    double seconds = 0;         // CPU, with reaped children
    double rssMb = 0;           // resident, summed over the processes
    double pssMb = 0;           // proportional, summed over the processes
    double heapMb = 0;          // resident in the root process's main heap (its "[heap]" mapping)
    int64_t switches = 0;       // context switches of every thread (voluntary and not)
    int64_t playerSwitches = 0; // of the threads named luvo-player, luvo-aac and luvo-sound
    int processes = 0;
    // CPU seconds (user + system) of each live thread, by "process/thread" id, with its name.
    std::map<std::string, std::pair<std::string, double>> threads;
    // Each process's CPU seconds in no live thread: threads ended and children reaped. Its stat
    // is read after its threads', so no thread's time read later can make this negative.
    std::map<pid_t, double> unthreaded;
};

bool readStat(pid_t pid, ProcStat& out)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name may hold spaces; the fields after it are counted from its closing bracket.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;)
        f.push_back(s);
    if (f.size() < 15)
        return false;
    // From the state (field 3): ppid is 4, utime 14, stime 15, cutime 16, cstime 17.
    out.parent = pid_t(std::atol(f[1].c_str()));
    const double tick = double(sysconf(_SC_CLK_TCK));
    out.seconds =
        (std::atof(f[11].c_str()) + std::atof(f[12].c_str()) + std::atof(f[13].c_str()) + std::atof(f[14].c_str())) /
        tick;
    return true;
}

// One "Name:  value" field of a /proc status-like file, as a number (0 when absent).
double statusField(const std::string& path, const std::string& name)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':')
            return std::atof(line.c_str() + name.size() + 1);
    }
    return 0;
}

// The resident kB of one mapping of /proc/<pid>/smaps, named by its last field (0 when absent).
double mappingRssKb(const std::string& smaps, const std::string& name)
{
    std::ifstream in(smaps);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // A mapping's first line begins with its address range, "lo-hi", in lower-case hex.
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(':') > dash &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            inside = line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
        } else if (inside && line.compare(0, 4, "Rss:") == 0) {
            return std::atof(line.c_str() + 4);
        }
    }
    return 0;
}

// utime + stime of one thread's stat line, in seconds (0 when unreadable).
double threadCpu(const std::string& task)
{
    std::ifstream in(task + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;)
        f.push_back(s);
    if (f.size() < 13)
        return 0;
    return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / double(sysconf(_SC_CLK_TCK));
}

// Context switches of every thread of `pid`, and of those whose name starts with "luvo-"; each
// thread's CPU time into `threads`.
void threadSwitches(pid_t pid, int64_t& all, int64_t& player,
                    std::map<std::string, std::pair<std::string, double>>& threads)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        const int64_t n = int64_t(statusField(task + "/status", "voluntary_ctxt_switches") +
                                  statusField(task + "/status", "nonvoluntary_ctxt_switches"));
        all += n;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.compare(0, 5, "luvo-") == 0)
            player += n;
        // Unnamed threads carry the process's name: the main thread is told apart.
        const bool main = std::to_string(pid) == entry->d_name;
        threads[std::to_string(pid) + "/" + entry->d_name] = {main ? name + " (main thread)" : name, threadCpu(task)};
    }
    closedir(dir);
}

// The processes of the tree under `root` (itself included).
std::vector<pid_t> treePids(pid_t root, std::map<pid_t, ProcStat>* stats = nullptr)
{
    std::map<pid_t, ProcStat> all;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = pid_t(std::atol(entry->d_name));
            ProcStat stat;
            if (pid > 0 && readStat(pid, stat))
                all[pid] = stat;
        }
        closedir(proc);
    }
    std::vector<pid_t> pids;
    for (const auto& [pid, stat] : all) {
        for (pid_t p = pid; p > 1;) {
            if (p == root) {
                pids.push_back(pid);
                break;
            }
            const auto up = all.find(p);
            if (up == all.end())
                break;
            p = up->second.parent;
        }
    }
    if (stats)
        *stats = std::move(all);
    return pids;
}

TreeSample sampleTree(pid_t root)
{
    std::map<pid_t, ProcStat> stats;
    TreeSample sample;
    for (pid_t pid : treePids(root, &stats)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::ifstream comm(proc + "/comm");
        std::string process;
        std::getline(comm, process);
        sample.rssMb += statusField(proc + "/status", "VmRSS") / 1024;
        sample.pssMb += statusField(proc + "/smaps_rollup", "Pss") / 1024;
        if (pid == root)
            sample.heapMb = mappingRssKb(proc + "/smaps", "[heap]") / 1024;
        std::map<std::string, std::pair<std::string, double>> threads;
        threadSwitches(pid, sample.switches, sample.playerSwitches, threads);
        double inThreads = 0;
        for (auto& [id, thread] : threads) {
            sample.threads[id] = {process + ": " + thread.first, thread.second};
            inThreads += thread.second;
        }
        // The process's own total once its threads are read: a total read before them misses the
        // ticks they took meanwhile, and the threads' sum came out above it.
        ProcStat total = stats[pid];
        readStat(pid, total);
        sample.seconds += total.seconds;
        sample.unthreaded[pid] = std::max(0.0, total.seconds - inThreads);
        ++sample.processes;
    }
    return sample;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The devserver on a free port, with the demo's events or not; its port, empty when it did not start.
std::string StartDevServer(luvotest::ChildProcess& server, const std::string& bin, const std::string& mediaBase,
                           bool demo, const std::string& dir)
{
    std::vector<std::string> serverArgs = {bin + "/luvo-devserver", "--port", "0", "--media-base", mediaBase};
    if (demo)
        serverArgs.push_back("--demo");
    server.start(serverArgs, dir + "/devserver.log");
    std::string port;
    luvotest::waitUntil(
        [&] {
            const std::string log = readFile(dir + "/devserver.log");
            const size_t at = log.find("luvo-devserver http=");
            if (at == std::string::npos)
                return false;
            port = std::to_string(std::atoi(log.c_str() + at + std::strlen("luvo-devserver http=")));
            return true;
        },
        std::chrono::seconds(20));
    return port;
}

// The application's sandbox and settings: a returning viewer against this devserver, offscreen.
void SetApplicationEnvironment(const std::string& dir, const std::string& port)
{
    const std::string base = "http://127.0.0.1:" + port;
    const std::string home = dir + "/home";
    std::filesystem::create_directories(home);
    // A returning viewer: the room's first-visit guide would hold the room's entry (its chat page,
    // socket and player) until a tap.
    std::filesystem::create_directories(home + "/Library/Preferences");
    std::ofstream(home + "/Library/Preferences/defaults.json") << "{\"showRoomGuide\": 1, \"showRoomGuide2_41\": 1}\n";
    setenv("LUVO_HOME", home.c_str(), 1);
    for (const char* key : {"WEB_URL", "API_URL", "PAYMENT_URL", "ANALYTICS_URL", "MOBILE_WEB_URL"})
        setenv((std::string("LUVO_SETTING_") + key).c_str(), base.c_str(), 1);
    setenv("LUVO_SETTING_ROOM_ENTRY_URL", (base + "/").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (getuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Both process trees sampled once a second for `seconds`: their CPU, memory and wake-ups.
struct Window {
    TreeSample ours0, ours1, oursPeak, reference0, reference1, referencePeak;
    double wall = 0;
    std::string loadBefore, loadAfter;
    int otherCopies = 0; // processes named luvo outside our tree, at the end
};

// Running copies of the application other than the one measured (under `ours`): their share of the
// pages they map with it comes off its PSS.
int OtherCopies(pid_t ours)
{
    const std::vector<pid_t> mine = treePids(ours);
    int copies = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = pid_t(std::atol(entry->d_name));
            if (pid <= 0 || std::find(mine.begin(), mine.end(), pid) != mine.end())
                continue;
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            std::getline(comm, name);
            copies += name == "luvo" ? 1 : 0;
        }
        closedir(proc);
    }
    return copies;
}

Window SampleWindow(pid_t ours, pid_t reference, int seconds)
{
    Window w;
    w.loadBefore = loadAverage();
    w.ours0 = w.oursPeak = sampleTree(ours);
    w.reference0 = w.referencePeak = sampleTree(reference);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
        w.ours1 = sampleTree(ours);
        w.reference1 = sampleTree(reference);
        w.oursPeak.rssMb = std::max(w.oursPeak.rssMb, w.ours1.rssMb);
        w.oursPeak.pssMb = std::max(w.oursPeak.pssMb, w.ours1.pssMb);
        w.oursPeak.heapMb = std::max(w.oursPeak.heapMb, w.ours1.heapMb);
        w.oursPeak.processes = std::max(w.oursPeak.processes, w.ours1.processes);
        w.referencePeak.rssMb = std::max(w.referencePeak.rssMb, w.reference1.rssMb);
        w.referencePeak.pssMb = std::max(w.referencePeak.pssMb, w.reference1.pssMb);
    }
    w.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    w.loadAfter = loadAverage();
    w.otherCopies = OtherCopies(ours);
    return w;
}

// Where one side's CPU went over the window: each thread's share of a core by process and thread
// name (threads of one name summed), the largest first. Threads that ended inside the window and
// children reaped in it are only in the side's total: the last line is what they took, each
// process's time in no live thread grown over the window (it never shrinks: a smaller figure at the
// end is the whole ticks each thread's time is counted in, not time given back), never negative.
void PrintThreads(const char* side, const TreeSample& before, const TreeSample& after, double wall)
{
    std::map<std::string, double> byName;
    for (const auto& [id, thread] : after.threads) {
        // A thread's time only grows: one that stands lower at the end is a new thread that was
        // given an ended one's id, all of its time inside the window.
        const auto was = before.threads.find(id);
        const bool same = was != before.threads.end() && was->second.second <= thread.second;
        byName[thread.first] += thread.second - (same ? was->second.second : 0);
    }
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [name, seconds] : byName)
        rows.emplace_back(seconds, name);
    std::sort(rows.rbegin(), rows.rend());
    std::printf("  %s by thread, %% of a core over the window:\n", side);
    double small = 0;
    int smallThreads = 0;
    for (const auto& [seconds, name] : rows) {
        const double share = seconds / wall * 100;
        if (share < 0.05) {
            small += share;
            ++smallThreads;
            continue;
        }
        std::printf("    %-50s %6.2f %%\n", name.c_str(), share);
    }
    if (smallThreads > 0)
        std::printf("    %-50s %6.2f %%\n", (std::to_string(smallThreads) + " names under 0.05 % each").c_str(), small);
    double ended = 0;
    for (const auto& [pid, seconds] : after.unthreaded) {
        const auto was = before.unthreaded.find(pid);
        ended += std::max(0.0, seconds - (was != before.unthreaded.end() ? was->second : 0));
    }
    std::printf("    %-50s %6.2f %%\n", "ended or reaped inside the window", ended / wall * 100);
}

void PrintFigures(const Window& w, int warmup, bool demo, const std::string& placement)
{
    const double oursShare = (w.ours1.seconds - w.ours0.seconds) / w.wall * 100;
    const double referenceShare = (w.reference1.seconds - w.reference0.seconds) / w.wall * 100;
    std::printf("room %d joined and playing for %.0f s after a %d s warm-up, %s (load average %s before, %s after)\n",
                kRoom, w.wall, warmup, demo ? "demo gifts, awards and marquee on" : "no demo events",
                w.loadBefore.c_str(), w.loadAfter.c_str());
    std::printf("  placement: %s\n", placement.c_str());
    std::printf("  ours:   the application in the room: socket, chat page, RTMP, decode, 32-bit picture, sound,"
                " gifts, banners, marquee\n");
    std::printf("  ffplay: the same stream decoded, shown at 320 x 240 (SDL offscreen), sound resampled (SDL dummy)\n");
    std::printf("  %-28s %6.1f %% of a core   RSS %5.0f MB (%d processes), PSS %5.0f MB   wake-ups %6.0f/s"
                " (player threads %4.0f/s)\n",
                "ours (with its children)", oursShare, w.oursPeak.rssMb, w.oursPeak.processes, w.oursPeak.pssMb,
                double(w.ours1.switches - w.ours0.switches) / w.wall,
                double(w.ours1.playerSwitches - w.ours0.playerSwitches) / w.wall);
    std::printf("  %-28s %6.1f %% of a core   RSS %5.0f MB, PSS %5.0f MB                 wake-ups %6.0f/s\n", "ffplay",
                referenceShare, w.referencePeak.rssMb, w.referencePeak.pssMb,
                double(w.reference1.switches - w.reference0.switches) / w.wall);
    std::printf("  ratio ours / ffplay        %6.2fx CPU, %5.2fx RSS   (goal: at most 1x CPU, under 400 MB in all)\n",
                referenceShare > 0 ? oursShare / referenceShare : 0.0,
                w.referencePeak.rssMb > 0 ? w.oursPeak.rssMb / w.referencePeak.rssMb : 0.0);
    std::printf("  ours at the window's end: RSS %5.1f MB in all (%5.1f MB at most); the application's main heap"
                " resident %4.1f MB (%4.1f MB at most)\n",
                w.ours1.rssMb, w.oursPeak.rssMb, w.ours1.heapMb, w.oursPeak.heapMb);
    std::printf("  PSS: each shared page split among all the machine's processes that map it; %d other running"
                " copies of the application and every other Qt program took their parts, so it falls as more of"
                " them run. RSS counts the pages whole: compare RSS.\n",
                w.otherCopies);
    PrintThreads("ours", w.ours0, w.ours1, w.wall);
    PrintThreads("ffplay", w.reference0, w.reference1, w.wall);
}

struct Options {
    int seconds = 60;
    int warmup = 15;
    bool demo = true;
    std::string cpus = "2,3"; // both measured sides, together
    std::string app;          // the application to measure; empty: the one beside the bench
};

// "0,2-3" and the like; an empty set when it does not parse.
cpu_set_t ParseCpus(const std::string& list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::istringstream in(list);
    for (std::string part; std::getline(in, part, ',');) {
        const size_t dash = part.find('-');
        char* end = nullptr;
        const long first = std::strtol(part.c_str(), &end, 10);
        const long last = dash == std::string::npos ? first : std::strtol(part.c_str() + dash + 1, &end, 10);
        if (part.empty() || *end != '\0' || first < 0 || last < first || last >= CPU_SETSIZE) {
            CPU_ZERO(&set);
            return set;
        }
        for (long cpu = first; cpu <= last; ++cpu)
            CPU_SET(int(cpu), &set);
    }
    return set;
}

std::string FormatCpus(const cpu_set_t& set)
{
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
    return list.empty() ? "none" : list;
}

// The cores `pid` may run on, as a list.
std::string AffinityOf(pid_t pid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(pid, sizeof set, &set) == 0 ? FormatCpus(set) : "unknown";
}

// -1 to run; otherwise the exit status (usage printed).
int ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            options->seconds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--warmup") && i + 1 < argc) {
            options->warmup = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--no-demo")) {
            options->demo = false;
        } else if (!std::strcmp(argv[i], "--cpus") && i + 1 < argc) {
            options->cpus = argv[++i];
        } else if (!std::strcmp(argv[i], "--app") && i + 1 < argc) {
            options->app = argv[++i];
        } else {
            std::printf("usage: room_cpu [--seconds N] [--warmup S] [--no-demo] [--cpus LIST] [--app PATH]\n");
            return std::strcmp(argv[i], "--help") ? 2 : 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int status = ParseOptions(argc, argv, &options); status >= 0)
        return status;
    const int seconds = options.seconds, warmup = options.warmup;
    const bool demo = options.demo;
    namespace fs = std::filesystem;
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    for (const char* exe : {"luvo", "luvo-devserver", "luvo-feed"}) {
        if (!fs::exists(bin / exe)) {
            std::fprintf(stderr, "room_cpu: %s is missing beside the benchmark\n", (bin / exe).c_str());
            return 1;
        }
    }
    const std::string app = options.app.empty() ? (bin / "luvo").string() : options.app;
    // Both sides share the measured cores; what serves them (nginx, the feeder's encoding, the
    // devserver) runs on the cores left, so that it takes nothing from either side.
    const cpu_set_t measured = ParseCpus(options.cpus);
    cpu_set_t allowed, helpers;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    CPU_AND(&helpers, &allowed, &measured);
    if (CPU_COUNT(&measured) == 0 || !CPU_EQUAL(&helpers, &measured)) {
        std::fprintf(stderr, "room_cpu: --cpus %s is not a list of cores this process may use (%s)\n",
                     options.cpus.c_str(), FormatCpus(allowed).c_str());
        return 2;
    }
    CPU_XOR(&helpers, &allowed, &measured);
    if (CPU_COUNT(&helpers) == 0)
        helpers = measured;
    sched_setaffinity(0, sizeof helpers, &helpers);
    const std::string cpus = FormatCpus(measured);
    char scratch[] = "/tmp/luvo-room-cpu-XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    const std::string dir = scratch;

    luvotest::ScopedRtmpServer rtmp;
    if (!rtmp.ok()) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", rtmp.errorLog().c_str());
        return 1;
    }
    const std::string url = rtmp.url("live", std::to_string(kRoom));
    const std::string mediaBase = url.substr(0, url.rfind('/'));
    luvotest::ChildProcess feed;
    feed.start({(bin / "luvo-feed").string(), url, "--seconds", std::to_string(warmup + seconds + 60)},
               dir + "/feed.log");

    luvotest::ChildProcess server;
    const std::string port = StartDevServer(server, bin.string(), mediaBase, demo, dir);
    if (port.empty()) {
        std::fprintf(stderr, "luvo-devserver did not start; see %s/devserver.log\n", dir.c_str());
        return 1;
    }

    SetApplicationEnvironment(dir, port);

    luvotest::ChildProcess ours;
    ours.start({"taskset", "-c", cpus, app, "--offscreen", "--open-url", "tarsin.luvo.room://" + std::to_string(kRoom)},
               dir + "/luvo.log");
    luvotest::ChildProcess reference;
    reference.start(
        {"taskset", "-c", cpus, "ffplay", "-hide_banner", "-loglevel", "error", "-x", "320", "-y", "240", url},
        dir + "/ffplay.log");

    std::this_thread::sleep_for(std::chrono::seconds(warmup));
    if (!ours.running() || !reference.running()) {
        std::fprintf(stderr, "room_cpu: %s ended early; logs in %s\n", ours.running() ? "ffplay" : "luvo", dir.c_str());
        return 1;
    }
    // The room was joined: the devserver logged the application's login on the room's socket.
    const std::string login = "room " + std::to_string(kRoom) + " login";
    if (readFile(dir + "/devserver.log").find(login) == std::string::npos) {
        std::fprintf(stderr, "room_cpu: the application did not join room %d within the warm-up; logs in %s\n", kRoom,
                     dir.c_str());
        ours.stop();
        reference.stop();
        server.stop();
        feed.stop();
        return 1;
    }
    const std::string placement = "ours (" + app + ") on cores " + AffinityOf(ours.pid()) + ", ffplay on cores " +
                                  AffinityOf(reference.pid()) + " (taskset -c " + cpus +
                                  ", the two sharing them); nginx, the feeder and the devserver on cores " +
                                  FormatCpus(helpers);
    const Window w = SampleWindow(ours.pid(), reference.pid(), seconds);
    const bool bothRan = ours.running() && reference.running();
    ours.stop();
    reference.stop();
    server.stop();
    feed.stop();

    PrintFigures(w, warmup, demo, placement);
    if (!bothRan)
        std::printf("  (one of them ended inside the window; see %s)\n", dir.c_str());
    else
        fs::remove_all(dir);
    return 0;
}
