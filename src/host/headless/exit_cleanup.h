// What a headless run undoes when a signal ends it: temporary files to remove and encoder
// processes to stop. The signal handler walks these lists, so they hold plain names and pids in
// fixed slots; they are the process's, not any show's.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace octascope {

// Handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that kill and reap every registered child,
// remove every registered temporary file and folder and then end the process by the same signal, so
// that its parent sees the status 128 + the signal's number. A signal ignored on entry stays
// ignored.
void install_exit_cleanup();

// A slot for a temporary file's name (the string must outlive the registration) or a child's pid;
// false when every slot is taken. Release after the file is renamed or removed, or the child
// reaped.
bool register_temp_file(const char* path);
void release_temp_file(const char* path);
// A folder the run made, removed after the files if it is empty by then; one at a time.
void register_temp_folder(const char* path);
void release_temp_folder();
bool register_child(pid_t pid);
void release_child(pid_t pid);

// Blocks the four signals for its lifetime, so that a file or child is never created without
// being registered.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

// Starts the program `args[0]` (found on PATH, no shell) with `actions`, the signals as a fresh
// program has them whatever this process does, and registers it as it starts; posix_spawnp's
// result, with `pid` set on success.
int spawn_registered(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t& actions, pid_t& pid);

}  // namespace octascope
