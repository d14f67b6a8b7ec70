// penwick-keeper PROGRAM [ARGUMENT…]: runs PROGRAM so that nothing it starts outlives it.
//
// The keeper adopts every orphan below it (a child subreaper), so children that start sessions
// of their own or fork twice stay below it. Once the program ends, or the keeper gets SIGTERM,
// SIGINT or SIGHUP (also when its parent dies), it kills every process descending from it and
// waits for all of them, then leaves with the program's exit status, or dies of its signal.
// Needs no privileges and no cgroups. A program that cannot be run ends with status 127.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct DirectoryEntry {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// A decimal number, or -1 when the text is none.
long number(const char* text)
{
    if (*text < '0' || *text > '9')
        return -1;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

// The parent's process id, from /proc/<pid>/stat; 0 when the process is gone.
pid_t parentOf(pid_t pid)
{
    char path[32] = "/proc/";
    char digits[16];
    int count = 0;
    for (long rest = pid; rest > 0 && count < int(sizeof digits); rest /= 10)
        digits[count++] = char('0' + rest % 10);
    int at = 6;
    while (count > 0)
        path[at++] = digits[--count];
    for (const char* tail = "/stat"; *tail; ++tail)
        path[at++] = *tail;
    path[at] = '\0';

    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char line[512];
    const ssize_t size = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (size <= 0)
        return 0;
    line[size] = '\0';
    // "pid (name) state ppid …"; the name may hold anything, so the last parenthesis ends it.
    const char* end = nullptr;
    for (const char* c = line; *c; ++c) {
        if (*c == ')')
            end = c;
    }
    if (!end || end + 4 >= line + size)
        return 0;
    const long parent = number(end + 4);
    return parent > 0 ? pid_t(parent) : 0;
}

bool descendsFrom(pid_t pid, pid_t ancestor)
{
    for (int depth = 0; depth < 512 && pid > 1; ++depth) {
        pid = parentOf(pid);
        if (pid == ancestor)
            return true;
    }
    return false;
}

// Kills every process below `self`.
void killDescendants(pid_t self)
{
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return;
    alignas(8) char entries[8192];
    for (;;) {
        const long size = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (size <= 0)
            break;
        for (long offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(entries + offset);
            offset += entry->length;
            const long pid = number(entry->name);
            if (pid > 1 && pid != self && descendsFrom(pid_t(pid), self))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
    ::close(proc);
}

void signalsOfTheKeeper(sigset_t* awaited)
{
    ::sigemptyset(awaited);
    for (const int signal : { SIGCHLD, SIGTERM, SIGINT, SIGHUP })
        ::sigaddset(awaited, signal);
}

// Waits for the program (or a request to stop), then ends everything below the keeper and
// leaves as the program did.
[[noreturn]] void keep(pid_t program, const sigset_t& awaited)
{
    const pid_t self = ::getpid();
    // The keeper holds none of the program's pipes but its error output: the program's output
    // ends when the program's (and its children's) does.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd < 4096; ++fd)
            ::close(fd);
    }
    int status = 0;
    int stopSignal = 0;
    bool programEnded = false;
    while (!programEnded && stopSignal == 0) {
        siginfo_t info;
        const int signal = ::sigwaitinfo(&awaited, &info);
        if (signal == SIGCHLD) {
            int childStatus = 0;
            pid_t child;
            while ((child = ::waitpid(-1, &childStatus, WNOHANG)) > 0) {
                if (child == program) {
                    status = childStatus;
                    programEnded = true;
                }
            }
        } else if (signal > 0) {
            stopSignal = signal;
        }
    }
    // Orphans below come to the keeper as their parents die; once it has no child left, nothing
    // it kept runs any more. Each round kills what was started since the last.
    for (;;) {
        killDescendants(self);
        int childStatus = 0;
        const pid_t child = ::waitpid(-1, &childStatus, 0);
        if (child < 0 && errno != EINTR)
            break;
    }
    int signal = stopSignal;
    if (!signal && WIFSIGNALED(status))
        signal = WTERMSIG(status);
    if (signal) {
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(signal, &standard, nullptr);
        sigset_t only;
        ::sigemptyset(&only);
        ::sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(self, signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: penwick-keeper PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // A group of its own, so that a last resort can signal all of it at once.
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Should the parent die without stopping it, the keeper still cleans up.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t awaited;
    sigset_t previous;
    signalsOfTheKeeper(&awaited);
    ::sigprocmask(SIG_BLOCK, &awaited, &previous);
    // Children set to be ignored would be reaped unseen.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &standard, nullptr);
    const pid_t program = ::fork();
    if (program == 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "penwick-keeper: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    if (program < 0) {
        std::fprintf(stderr, "penwick-keeper: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return 127;
    }
    keep(program, awaited);
}
