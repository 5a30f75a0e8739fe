#include "EngineGroup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "ProcStat.hpp"

namespace virirado {

namespace {

// How often a wait for the group looks again.
constexpr auto kPoll = std::chrono::milliseconds(10);

// The holder's first two arguments; the third is the app's process id.
constexpr char kHolderName[] = "virirado-group-holder";
constexpr char kHolderFlag[] = "--hold-engine-group";
// The signal the holder asks for at the app's death.
constexpr int kAppGone = SIGUSR1;

bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// Some process of `group` but its holder runs: neither a zombie nor dead.
bool groupRuns(pid_t group) {
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return false;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isNumber(entry->d_name)) continue;
        const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (pid == group) continue;
        const auto stat = procStat(pid);
        if (stat && stat->group == group && stat->runs()) return true;
    }
    return false;
}

// The holder's whole life once it leads its group: it waits for the app's
// death and then kills the group, itself with it. Every signal but the one
// it waits for stays blocked, so the group's own SIGTERM leaves it be. Only
// calls a forked copy of a threaded program may make.
[[noreturn]] void holdUntilTheAppEnds(pid_t app) {
    ::prctl(PR_SET_NAME, "virirado-hold");
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, kAppGone);
    for (;;) {
        // At the app's death its children are given a new parent before they
        // are signalled, so a signal while the app is still the parent came
        // from anywhere else and is not its end.
        if (::sigwaitinfo(&wake, nullptr) == kAppGone && ::getppid() != app) {
            ::kill(0, SIGKILL);
            ::_exit(0);
        }
    }
}

// The child side of `start`, between fork and exec: only calls a forked copy
// of a threaded program may make.
[[noreturn]] void becomeHolder(pid_t app, const char* appText, int ready) {
    // Blocked from here on, across exec too: the app's death is never missed,
    // however early it comes, and a signal to the group never ends the holder.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    // Ignored, a signal is not even kept pending where the holder waits for it.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(kAppGone, &byDefault, nullptr);
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, kAppGone) != 0) ::_exit(1);
    // The app may have died before it asked: then nobody would send it.
    if (::getppid() != app) ::_exit(1);
    const char yes = 1;
    if (::write(ready, &yes, 1) != 1) ::_exit(1);
    // It holds nothing of the app's open: no pipe of the app's stays open
    // past the app.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2 && null >= 0; ++fd)
        ::dup2(null, fd);
    if (::close_range(3, ~0U, 0) != 0) {
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
    }
    char* const argv[] = {const_cast<char*>(kHolderName), const_cast<char*>(kHolderFlag),
                          const_cast<char*>(appText), nullptr};
    ::execve("/proc/self/exe", argv, environ);
    // Not started afresh: it holds the group as the copy it is.
    holdUntilTheAppEnds(app);
}

// Before main: a copy of this program started as a holder holds its group
// and never goes on to the program itself. Handed the program's arguments,
// as the C library hands them to such functions.
[[gnu::constructor]] void holdIfStartedAsHolder(int argc, char** argv, char**) {
    if (argc != 3 || argv == nullptr || std::strcmp(argv[0], kHolderName) != 0 ||
        std::strcmp(argv[1], kHolderFlag) != 0 || !isNumber(argv[2])) {
        return;
    }
    holdUntilTheAppEnds(static_cast<pid_t>(std::strtol(argv[2], nullptr, 10)));
}

}  // namespace

EngineGroup::EngineGroup(Sender send) : m_send(std::move(send)) {
    if (!m_send) m_send = [](pid_t target, int sig) { return ::kill(target, sig); };
}

bool EngineGroup::takeChildSignal() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    return ::sigaction(SIGCHLD, &byDefault, nullptr) == 0;
}

EngineGroup::~EngineGroup() {
    endNow(0);
}

std::optional<std::string> EngineGroup::start() {
    release();
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return std::string("no pipe for the engine's group: ") + std::strerror(errno);
    }
    // Written here: between fork and exec nothing may be formatted.
    const pid_t app = ::getpid();
    char appText[24] = {};
    std::to_chars(appText, appText + sizeof appText - 1, app);
    const pid_t child = ::fork();
    if (child == 0) becomeHolder(app, appText, ready[1]);
    const int forkError = errno;
    ::close(ready[1]);
    if (child < 0) {
        ::close(ready[0]);
        return std::string("no process for the engine's group: ") + std::strerror(forkError);
    }
    // From here on the number is ours: the holder is our child until we reap it.
    m_leader = child;
    char yes = 0;
    ssize_t n;
    do {
        n = ::read(ready[0], &yes, 1);
    } while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    if (n != 1) {
        release();
        return std::string("the engine's group could not be made");
    }
    return std::nullopt;
}

bool EngineGroup::stillOurs() {
    if (m_leader <= 0) return false;
    siginfo_t info{};
    const int waited =
        ::waitid(P_PID, static_cast<id_t>(m_leader), &info, WEXITED | WNOHANG | WNOWAIT);
    // Alive (nothing to report), or ended and not yet reaped.
    if (waited == 0 && (info.si_pid == 0 || info.si_pid == m_leader)) return true;
    // Reaped by someone else: its number may already be another's.
    m_leader = 0;
    return false;
}

bool EngineGroup::anyRunning() const {
    return m_leader > 0 && groupRuns(m_leader);
}

bool EngineGroup::waitUntilEmpty(int ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!anyRunning()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

bool EngineGroup::signal(int sig) {
    if (!stillOurs() || !anyRunning()) return false;
    return m_send(-m_leader, sig) == 0;
}

void EngineGroup::end(int termMs, int killMs) {
    if (signal(SIGTERM)) waitUntilEmpty(termMs);
    endNow(killMs);
}

void EngineGroup::endNow(int killMs) {
    if (signal(SIGKILL)) waitUntilEmpty(killMs);
    release();
}

void EngineGroup::release() {
    if (m_leader <= 0) return;
    // Ends and reaps only the holder, our own child; a number someone else
    // reaped is left alone.
    if (stillOurs()) {
        ::kill(m_leader, SIGKILL);
        while (::waitpid(m_leader, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_leader = 0;
}

}  // namespace virirado
