// PenwickMini's first stage: the program that is started (by the login item, by the person, by
// Penwick). A second start only hands its toggle to the running copy, and that needs none of the
// libraries the application loads (Qt, the web engine: over a hundred, and their initialisers),
// which would make most of its time. So this stage, which links nothing but the C library,
// looks for the running copy first: when one holds the lock it sends the toggle over the copy's
// socket and ends once it is answered, waiting as long as the copy lives (one still starting
// answers once its event loop runs). Otherwise, or when anything here is not as it expects, it
// becomes the application itself (the same process, arguments and environment), which then
// checks again and handles every other case.
//
// The lock file and the socket are those of the application's single-instance guard: in
// $XDG_RUNTIME_DIR, named after the instance, the lock held with flock() by the running copy
// and naming its process id on its first line.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#ifndef PENWICK_MINI_APPLICATION
#error "PENWICK_MINI_APPLICATION names the application program beside this one"
#endif

namespace {

// As the application names them (CoreMagicStrings).
constexpr const char* kInstanceName = "penwick-mini";
constexpr const char* kToggleMessage = "toggle\n";
// As long as the application's own second start waits before it says that it goes on waiting.
constexpr long kPatienceMs = 4000;
// How often to look whether the holder still lives while its answer is awaited.
constexpr int kLookMs = 200;

long nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Replaces this process with the application, beside this program.
[[noreturn]] void becomeTheApplication(char* argv[])
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program;
    if (length > 0) {
        self[length] = '\0';
        program = self;
        program = program.substr(0, program.rfind('/') + 1);
    }
    program += PENWICK_MINI_APPLICATION;
    execv(program.c_str(), argv);
    std::fprintf(stderr, "Error: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    std::exit(127);
}

// The lock is held by a live copy: its process id, else 0.
long runningCopy(const std::string& lockPath)
{
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    long pid = 0;
    if (held) {
        char text[32] = {};
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        if (got > 0)
            pid = std::strtol(text, nullptr, 10);
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return 0;
    return held ? (pid > 0 ? pid : -1) : 0;
}

// One attempt: connects, sends the toggle and waits for the answer while the copy lives.
// 1: answered; 0: not listening yet or closed without an answer; -1: the copy is gone.
int tryHandOver(const std::string& socketPath, const std::string& lockPath, long started, bool& told)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return 0;
    }
    const size_t length = std::strlen(kToggleMessage);
    if (send(fd, kToggleMessage, length, MSG_NOSIGNAL) != ssize_t(length)) {
        close(fd);
        return 0;
    }
    std::string answer;
    for (;;) {
        pollfd wait { fd, POLLIN, 0 };
        const int ready = poll(&wait, 1, kLookMs);
        if (ready > 0) {
            char buffer[64];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                close(fd);
                return 0;
            }
            answer.append(buffer, size_t(got));
            const size_t end = answer.find('\n');
            if (end != std::string::npos) {
                close(fd);
                return answer.compare(0, end, "ok") == 0 ? 1 : 0;
            }
            continue;
        }
        if (ready < 0 && errno != EINTR) {
            close(fd);
            return 0;
        }
        const long pid = runningCopy(lockPath);
        if (pid == 0) {
            close(fd);
            return -1;
        }
        if (!told && nowMs() - started >= kPatienceMs) {
            told = true;
            std::fprintf(stderr, "PenwickMini is already running (process %lld) and has not answered yet; waiting for it.\n",
                static_cast<long long>(pid > 0 ? pid : 0));
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    (void)argc;
    // The folder of the guard: only where the session names it is it known here for sure.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        becomeTheApplication(argv);
    const std::string folder = runtime;
    const std::string socketPath = folder + "/" + kInstanceName;
    const std::string lockPath = socketPath + ".lock";
    const long started = nowMs();
    bool told = false;
    for (;;) {
        const long pid = runningCopy(lockPath);
        if (pid == 0)
            becomeTheApplication(argv);
        switch (tryHandOver(socketPath, lockPath, started, told)) {
        case 1:
            return 0;
        case -1:
            becomeTheApplication(argv);
        default:
            break;
        }
        if (!told && nowMs() - started >= kPatienceMs) {
            told = true;
            std::fprintf(stderr, "PenwickMini is already running (process %lld) and has not answered yet; waiting for it.\n",
                static_cast<long long>(pid > 0 ? pid : 0));
        }
        usleep(20 * 1000);
    }
}
