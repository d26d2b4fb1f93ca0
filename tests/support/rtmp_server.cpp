#include "tests/support/rtmp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace luvotest {

using namespace std::chrono_literals;

namespace {

const char* const kNginxConfig = R"(load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
master_process off;
worker_processes 1;
pid @DIR@/nginx.pid;
error_log @DIR@/error.log info;

events {
    worker_connections 64;
}

rtmp {
    server {
        listen 127.0.0.1:@PORT@;
        chunk_size 4096;

        application live {
            live on;
            publish_notify on;
        }

        application strict {
            live on;
            idle_streams off;
        }

        application copy {
            live on;
            meta copy;
        }

        application quiet {
            live on;
        }
    }
}
)";

std::string replaceAll(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at; (at = text.find(key)) != std::string::npos;) {
        text.replace(at, key.size(), value);
    }
    return text;
}

bool acceptsConnections(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return up;
}

} // namespace

// ---- Server ---------------------------------------------------------------------------------

ScopedRtmpServer::ScopedRtmpServer()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "luvo-nginx-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        return;
    }
    dir_ = pattern;
    port_ = freeLoopbackPort();
    const std::string configPath = dir_ + "/nginx.conf";
    std::ofstream(configPath) << replaceAll(replaceAll(kNginxConfig, "@DIR@", dir_), "@PORT@", std::to_string(port_));
    const std::string binary = std::filesystem::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    if (!nginx_.start({binary, "-p", dir_ + "/", "-c", configPath, "-e", dir_ + "/error.log", "-g", "daemon off;"},
                      dir_ + "/stderr.log")) {
        return;
    }
    // Ready once it accepts connections; an nginx that exits early has failed.
    waitUntil([&] { return !nginx_.running() || acceptsConnections(port_); }, 10s);
    ok_ = nginx_.running();
}

ScopedRtmpServer::~ScopedRtmpServer()
{
    stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string ScopedRtmpServer::url(const std::string& app, const std::string& stream) const
{
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + app + "/" + stream;
}

std::string ScopedRtmpServer::errorLog() const
{
    std::ifstream in(dir_ + "/error.log");
    std::ostringstream text;
    text << in.rdbuf();
    std::ifstream err(dir_ + "/stderr.log");
    text << err.rdbuf();
    return text.str();
}

void ScopedRtmpServer::stop()
{
    nginx_.stop();
}

void ScopedRtmpServer::killHard()
{
    nginx_.signal(SIGKILL);
    nginx_.wait(5s);
}

// ---- Publisher ------------------------------------------------------------------------------

StreamPublisher::~StreamPublisher()
{
    stop();
}

std::vector<std::string> StreamPublisher::testPattern(double seconds, int toneHz, int width, int height, int fps)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return {"-re",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=" + size + ":rate=" + std::to_string(fps),
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=" + std::to_string(toneHz) + ":sample_rate=44100",
            "-t",
            std::to_string(seconds),
            "-c:v",
            "libx264",
            "-profile:v",
            "baseline",
            "-preset",
            "ultrafast",
            "-tune",
            "zerolatency",
            "-g",
            std::to_string(fps),
            "-pix_fmt",
            "yuv420p",
            "-c:a",
            "aac",
            "-ac",
            "2",
            "-b:a",
            "96k"};
}

std::vector<std::string> StreamPublisher::file(const std::string& path, bool addVideo)
{
    if (!addVideo) {
        return {"-re", "-i", path, "-c", "copy"};
    }
    return {"-re",       "-i",         path,          "-re",
            "-f",        "lavfi",      "-i",          "testsrc=size=320x240:rate=25",
            "-map",      "0:a",        "-map",        "1:v",
            "-shortest", "-c:a",       "copy",        "-c:v",
            "libx264",   "-profile:v", "baseline",    "-preset",
            "ultrafast", "-tune",      "zerolatency", "-g",
            "25",        "-pix_fmt",   "yuv420p"};
}

bool StreamPublisher::start(const std::vector<std::string>& source, const std::string& url, const std::string& logPath)
{
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-f", "flv", url});
    return process_.start(argv, logPath);
}

void StreamPublisher::pause()
{
    process_.signal(SIGSTOP);
}

void StreamPublisher::resume()
{
    process_.signal(SIGCONT);
}

} // namespace luvotest
