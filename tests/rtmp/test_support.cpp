#include "tests/rtmp/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace rtmptest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "luvo-rtmp-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
        m_path = pattern;
    }
}

TempDir::~TempDir()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- nginx --------------------------------------------------------------------------------

bool Nginx::Start()
{
    const char* source = std::getenv("LUVO_SOURCE_DIR");
    std::string config = ReadFile(std::string(source ? source : ".") + "/tests/rtmp/nginx.conf.in");
    if (config.empty() || m_dir.path().empty()) {
        return false;
    }
    m_port = freeLoopbackPort();
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"@PORT@", std::to_string(m_port)}, {"@PREFIX@", m_dir.path()}}) {
        for (size_t at; (at = config.find(key)) != std::string::npos;) {
            config.replace(at, key.size(), value);
        }
    }
    const std::string configPath = m_dir.path() + "/nginx.conf";
    std::ofstream(configPath) << config;
    const std::string binary = std::filesystem::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    if (!m_process.start({binary, "-p", m_dir.path() + "/", "-c", configPath, "-e", m_dir.path() + "/error.log"},
                         m_dir.path() + "/stderr.log")) {
        return false;
    }
    // Ready once it accepts connections.
    return waitUntil(
               [&] {
                   if (!m_process.running()) {
                       return true;
                   }
                   const int fd = socket(AF_INET, SOCK_STREAM, 0);
                   sockaddr_in address{};
                   address.sin_family = AF_INET;
                   address.sin_port = htons(m_port);
                   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                   const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                   close(fd);
                   return up;
               },
               10s) &&
           m_process.running();
}

void Nginx::Stop()
{
    m_process.stop();
}

void Nginx::KillHard()
{
    m_process.signal(SIGKILL);
    m_process.wait(5s);
}

std::string Nginx::Url(const std::string& app, const std::string& stream) const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/" + app + "/" + stream;
}

std::string Nginx::ErrorLog() const
{
    return ReadFile(m_dir.path() + "/error.log");
}

// ---- Recorder -----------------------------------------------------------------------------

int32_t Recorder::Notify(void* target, int32_t code, void* object, int32_t)
{
    auto* self = static_cast<Recorder*>(target);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.push_back(code);
        self->lastObject = object;
    }
    self->changed.notify_all();
    return 0;
}

void Recorder::AddMedia(const RtmpPacket& packet)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        media.push_back({packet.messageType, packet.timestamp, std::string(packet.body, packet.bodySize)});
    }
    changed.notify_all();
}

int Recorder::CountLocked(int32_t code)
{
    int n = 0;
    for (int32_t e : events) {
        n += e == code;
    }
    return n;
}

int Recorder::Count(int32_t code)
{
    std::lock_guard<std::mutex> lock(mutex);
    return CountLocked(code);
}

std::vector<Recorder::Media> Recorder::MediaSnapshot()
{
    std::lock_guard<std::mutex> lock(mutex);
    return media;
}

std::vector<int32_t> Recorder::Events()
{
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

bool Recorder::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, done);
}

// ---- FLV ----------------------------------------------------------------------------------

std::vector<FlvTag> ReadFlv(const std::string& path)
{
    const std::string data = ReadFile(path);
    std::vector<FlvTag> tags;
    if (data.size() < 13 || data.compare(0, 3, "FLV") != 0) {
        return tags;
    }
    auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at])); };
    size_t at = byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8);
    at += 4; // first back pointer
    while (at + 11 <= data.size()) {
        const uint32_t size = byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (at + 11 + size + 4 > data.size()) {
            break;
        }
        const uint32_t stamp = byte(at + 4) << 16 | byte(at + 5) << 8 | byte(at + 6) | byte(at + 7) << 24;
        tags.push_back({static_cast<uint8_t>(byte(at) & 0x1F), stamp, data.substr(at + 11, size)});
        at += 11 + size + 4;
    }
    return tags;
}

std::string XxteaEncryptHex(const std::string& key, const std::string& plain)
{
    uint32_t k[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < key.size() && i < 16; ++i) {
        k[i / 4] |= uint32_t(uint8_t(key[i])) << (8 * (i % 4));
    }
    const size_t n = (plain.size() + 3) / 4;
    std::vector<uint32_t> v(n, 0);
    for (size_t i = 0; i < plain.size(); ++i) {
        v[i / 4] |= uint32_t(uint8_t(plain[i])) << (8 * (i % 4));
    }
    uint32_t sum = 0, z = v[n - 1], y;
    for (uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n); rounds > 0; --rounds) {
        sum += 0x9E3779B9;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            y = v[(p + 1) % n];
            z = v[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        }
    }
    std::string hex;
    char buffer[4];
    for (uint32_t word : v) {
        for (int b = 0; b < 4; ++b) {
            snprintf(buffer, sizeof buffer, "%02x", (word >> (8 * b)) & 0xFF);
            hex += buffer;
        }
    }
    return hex;
}

std::vector<std::string> FfmpegTestSource(double seconds)
{
    const std::string length = std::to_string(seconds);
    return {"ffmpeg",
            "-hide_banner",
            "-nostdin",
            "-loglevel",
            "error",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=320x240:rate=25",
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=44100",
            "-t",
            length,
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-tune",
            "zerolatency",
            "-g",
            "25",
            "-pix_fmt",
            "yuv420p",
            "-c:a",
            "aac",
            "-b:a",
            "64k"};
}

} // namespace rtmptest
