// What the renderer undoes when a signal ends it: temporary files removed, ffmpeg stopped.
#include "host/headless/exit_cleanup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern char** environ;

namespace octascope {

namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Lock-free slots, read by the handler; a gallery holds twenty files at once.
std::atomic<const char*> temp_files[64];
std::atomic<pid_t> children[8];
std::atomic<const char*> temp_folder;

void clean_up() {
    // The encoder first, so that nothing writes to a file once it is removed.
    for (auto& slot : children) {
        const pid_t pid = slot.exchange(0);
        if (pid <= 0) continue;
        kill(pid, SIGKILL);  // a stopped process too; its output is thrown away anyway
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (auto& slot : temp_files) {
        if (const char* path = slot.exchange(nullptr)) unlink(path);
    }
    if (const char* path = temp_folder.exchange(nullptr)) rmdir(path);
}

// Cleans up, then ends the process by the signal's default action.
void on_signal(int signal_number) {
    clean_up();
    signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action ends the process
}

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : handled_signals) sigaddset(&set, s);
    return set;
}

template <class T, size_t n>
bool put(std::atomic<T> (&slots)[n], T value) {
    for (auto& slot : slots) {
        T empty{};
        if (slot.compare_exchange_strong(empty, value)) return true;
    }
    return false;
}

template <class T, size_t n>
void take(std::atomic<T> (&slots)[n], T value) {
    for (auto& slot : slots) {
        T expected = value;
        if (slot.compare_exchange_strong(expected, T{})) return;
    }
}

}  // namespace

void install_exit_cleanup() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigfillset(&action.sa_mask);  // one cleanup at a time
    for (int s : handled_signals) {
        // A signal ignored on entry stays ignored (nohup, a shell's background job).
        struct sigaction was;
        if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

bool register_temp_file(const char* path) {
    return put(temp_files, path);
}

void release_temp_file(const char* path) {
    take(temp_files, path);
}

void register_temp_folder(const char* path) {
    temp_folder = path;
}

void release_temp_folder() {
    temp_folder = nullptr;
}

bool register_child(pid_t pid) {
    return put(children, pid);
}

void release_child(pid_t pid) {
    take(children, pid);
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = handled_set();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

int spawn_registered(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t& actions, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : handled_signals) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int spawned;
    {
        const SignalsHeld held;  // registered as it starts, so that a signal stops it
        spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        if (spawned == 0) register_child(pid);
    }
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

}  // namespace octascope
