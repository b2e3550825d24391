#include "signals.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The handlers read this state; it is changed only while they are held off.
struct TemporaryFile {
  volatile sig_atomic_t noted = 0;
  dev_t dev = 0;  // the file made under that name
  ino_t ino = 0;
  char path[PATH_MAX] = {};
};
TemporaryFile g_temporary_files[4];

// Holds of a set of signals, which may nest: the outermost blocks them, and
// its end unblocks those of them that were not blocked before it.
struct Hold {
  int depth = 0;
  sigset_t blocked_before{};
};
Hold g_ending_hold;
Hold g_stop_hold;

volatile sig_atomic_t g_key_mode = 0;  // the terminal is in its mode; g_saved_mode is to come back
termios g_saved_mode{};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

// One hold and the set it blocks.
struct Held {
  Hold& hold;
  sigset_t set;
};

// Begins each hold; the outermost ones block their sets in one call.
void Begin(std::initializer_list<Held> holds) {
  sigset_t block;
  sigemptyset(&block);
  bool any = false;
  for (const Held& held : holds) {
    if (held.hold.depth++ > 0) continue;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&held.set, signal_number) == 1) sigaddset(&block, signal_number);
    }
    any = true;
  }
  if (!any) return;
  sigset_t before;
  sigprocmask(SIG_BLOCK, &block, &before);
  for (const Held& held : holds) {
    if (held.hold.depth == 1) held.hold.blocked_before = before;
  }
}

// Ends each hold; those that end unblock, in one call, what they blocked.
void End(std::initializer_list<Held> holds) {
  sigset_t unblock;
  sigemptyset(&unblock);
  bool any = false;
  for (const Held& held : holds) {
    if (held.hold.depth == 0 || --held.hold.depth > 0) continue;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&held.set, signal_number) == 1 &&
          sigismember(&held.hold.blocked_before, signal_number) == 0) {
        sigaddset(&unblock, signal_number);
      }
    }
    any = true;
  }
  if (any) sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

sigset_t HandledSignals() {
  sigset_t set = EndingSignals();
  sigaddset(&set, SIGTSTP);
  return set;
}

// Holds the handlers off for a scope. With `may_restore`, a process in the
// background may still put the terminal's mode back, as a handler may.
class HandlersHeld {
 public:
  explicit HandlersHeld(bool may_restore = false) {
    sigset_t set = HandledSignals();
    if (may_restore) sigaddset(&set, SIGTTOU);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~HandlersHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HandlersHeld(const HandlersHeld&) = delete;
  HandlersHeld& operator=(const HandlersHeld&) = delete;

 private:
  sigset_t old_{};
};

// From here on only what a signal handler may call.

bool InForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  // A terminal that is not this process's controlling terminal has no
  // foreground to keep to.
  if (foreground == -1) return errno == ENOTTY;
  return foreground == getpgrp();
}

void PutKeyModeInForce() {
  if (g_key_mode != 0 || isatty(STDIN_FILENO) != 1 || !InForeground()) return;
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  g_saved_mode = mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) g_key_mode = 1;
}

void PutBackTerminalMode() {
  if (g_key_mode == 0) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  g_key_mode = 0;
}

void RemoveTemporaryFiles() {
  for (const TemporaryFile& file : g_temporary_files) {
    if (file.noted == 0) continue;
    // Another run may have made a file of its own under that name.
    struct stat entry {};
    if (lstat(file.path, &entry) == 0 && entry.st_dev == file.dev && entry.st_ino == file.ino) {
      unlink(file.path);
    }
  }
}

// Sets the action of `signal_number`; the one it had goes to `old`, if given.
void SetDisposition(int signal_number, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (handler != SIG_DFL) {
    action.sa_mask = HandledSignals();
    // A handler puts the terminal back even from the background.
    sigaddset(&action.sa_mask, SIGTTOU);
    action.sa_flags = SA_RESTART;
  }
  sigaction(signal_number, &action, old);
}

void Unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void EndBySignal(int signal_number) {
  PutBackTerminalMode();
  RemoveTemporaryFiles();
  SetDisposition(signal_number, SIG_DFL);
  Unblock(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached: the signal's own action ends the process
}

void StopBySignal(int /*signal_number*/) {
  const int saved_errno = errno;
  PutBackTerminalMode();
  SetDisposition(SIGTSTP, SIG_DFL);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  // Continued: the key wait's next pass takes its mode up again, once the
  // process is in the foreground.
  SetDisposition(SIGTSTP, StopBySignal);
  errno = saved_errno;
}

// Installs `handler` for `signal_number` unless the signal was ignored,
// which it then stays; the signal is blocked meanwhile, so that an ignored
// one never reaches the handler, and setting it ignored again drops one that
// came.
void InstallUnlessIgnored(int signal_number, void (*handler)(int)) {
  struct sigaction old {};
  SetDisposition(signal_number, handler, &old);
  if (old.sa_handler == SIG_IGN) sigaction(signal_number, &old, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  // A signal ignored by whoever started the program (nohup, a background
  // job of a script) stays ignored.
  sigset_t handled = HandledSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  for (int signal_number : kEndingSignals) InstallUnlessIgnored(signal_number, EndBySignal);
  InstallUnlessIgnored(SIGTSTP, StopBySignal);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void BeginTerminalKeyWait() {
  HandlersHeld held;
  PutKeyModeInForce();
}

void EndTerminalKeyWait() {
  HandlersHeld held(true);
  PutBackTerminalMode();
}

bool TerminalReadyForKeys() {
  HandlersHeld held;
  if (!InForeground()) return false;
  PutKeyModeInForce();
  return true;
}

void HoldEndingSignals() { Begin({{g_ending_hold, EndingSignals()}}); }

void ReleaseEndingSignals() { End({{g_ending_hold, EndingSignals()}}); }

void HoldStopSignals() { Begin({{g_stop_hold, StopSignals()}}); }

void ReleaseStopSignals() { End({{g_stop_hold, StopSignals()}}); }

void HoldEndingAndStopSignals() {
  Begin({{g_ending_hold, EndingSignals()}, {g_stop_hold, StopSignals()}});
}

void ReleaseStopAndEndingSignals() {
  End({{g_stop_hold, StopSignals()}, {g_ending_hold, EndingSignals()}});
}

// Only the handler of an ending signal reads the noted files: where those
// signals are held already, nothing more need be.
class NotesHeld {
 public:
  NotesHeld() {
    if (g_ending_hold.depth == 0) held_.emplace();
  }

 private:
  std::optional<HandlersHeld> held_;
};

void NoteTemporaryFile(const std::string& path, dev_t dev, ino_t ino) {
  if (path.size() >= PATH_MAX) return;
  NotesHeld held;
  for (TemporaryFile& file : g_temporary_files) {
    if (file.noted != 0) continue;
    std::memcpy(file.path, path.c_str(), path.size() + 1);
    file.dev = dev;
    file.ino = ino;
    file.noted = 1;
    return;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  NotesHeld held;
  for (TemporaryFile& file : g_temporary_files) {
    if (file.noted != 0 && path == file.path) {
      file.noted = 0;
      return;
    }
  }
}
