#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace luvotest {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

uint16_t freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// ---- Child process --------------------------------------------------------------------------

ChildProcess::~ChildProcess()
{
    if (running()) {
        signal(SIGKILL);
        wait(5s);
    }
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath,
                         const std::string& outputPath)
{
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const std::string sink = logPath.empty() ? "/dev/null" : logPath;
    // A child of the main thread goes with the test process, however that ends (a crash, a
    // signal): no server or window is left running for the next suite. (A thread's children are
    // not tied so: the signal comes when the forking thread ends.)
    const bool fromMainThread = getpid() == static_cast<pid_t>(syscall(SYS_gettid));
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        if (fromMainThread) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127); // the test ended while this one was starting
        }
        const int log = open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = outputPath.empty() ? log : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(out, 1);
        dup2(log, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    status_ = -1;
    return pid_ > 0;
}

int ChildProcess::wait(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) {
        return status_;
    }
    int status = 0;
    const bool exited = waitUntil(
        [&] {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            return done == pid_ || done < 0;
        },
        limit);
    if (!exited) {
        return -1;
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool ChildProcess::running()
{
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return done == 0;
}

void ChildProcess::signal(int number)
{
    if (pid_ > 0) {
        kill(pid_, number);
    }
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (!running()) {
        return;
    }
    signal(SIGCONT);
    signal(SIGTERM);
    if (wait(grace) < 0) {
        signal(SIGKILL);
        wait(5s);
    }
}

} // namespace luvotest
