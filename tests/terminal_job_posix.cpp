/*
 * Runs the program as a job of a small shell on a pseudo-terminal, so that a test can type at it,
 * watch it stop and continue it. The constructor forks the shell, and the shell forks the job.
 * Commands go to the shell as single bytes; events come back as a kind, a length and data: 'P'
 * with the job's process id, 'S' with a wait status, 'R' with the input left at the end. Event
 * takes the next one whatever its kind, so tests have to ask for them in the order they are sent.
 */
#include "tests/terminal_job_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/run_binary_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Send(int fd, char kind, const std::string& data) {
  // The length goes out in the machine's own byte order, as both ends are forks of one process.
  // 'P' with "4321" makes 1 + 4 + 4 = 9 bytes, sent in one write.
  std::string message(1, kind);
  const auto size = static_cast<uint32_t>(data.size());
  message.append(reinterpret_cast<const char*>(&size), sizeof size);
  message += data;
  if (::write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
    ::_exit(121);
  }
}

bool ReadExactly(int fd, char* to, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, to, size);
    if (n < 0 && errno == EINTR) continue;
    // End of file counts as failure even when part of the bytes has arrived.
    if (n <= 0) return false;
    to += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What a terminal holds in its input queue for a reader in canonical mode.
std::string PendingInput(int terminal) {
  std::string text;
  pollfd pfd{terminal, POLLIN, 0};
  // In canonical mode a read gives at most one line, so reading goes on until nothing is ready for
  // 300 ms.
  while (::poll(&pfd, 1, 300) == 1 && (pfd.revents & POLLIN) != 0) {
    char buffer[256];
    ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The shell: the session leader of the terminal. It never returns.
[[noreturn]] void RunShell(int slave, int commands, int events, const std::string& directory,
                           const std::vector<std::string>& arguments, bool foreground) {
  ::setsid();
  // Only a session leader without a terminal can take one, which is why setsid comes first.
  if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(120);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
  // As an interactive shell does: job control stops its jobs, never itself.
  for (int s : {SIGTTOU, SIGTTIN, SIGTSTP}) std::signal(s, SIG_IGN);
  // The job waits on this pipe until the shell has set its process group and, if asked, given it
  // the terminal; otherwise it could start in the wrong group.
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) ::_exit(120);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    char byte = 0;
    if (!ReadExactly(go[0], &byte, 1)) ::_exit(120);
    // Ignored signals stay ignored across exec, so without this the job would inherit the shell's
    // setting and not stop.
    for (int s : {SIGTTOU, SIGTTIN, SIGTSTP}) std::signal(s, SIG_DFL);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<std::string> argv = EmulatorCommand();
    argv.emplace_back(SKYHAUL_BINARY);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ExecArguments(argv);
  }
  ::setpgid(job, job);
  if (foreground) ::tcsetpgrp(STDIN_FILENO, job);
  // Sent before the job is let go, so that this is the first event, as the constructor expects.
  Send(events, 'P', std::to_string(job));
  if (::write(go[1], "g", 1) != 1) ::_exit(120);
  for (;;) {
    int status = 0;
    // WUNTRACED reports stops as well as ends, and WNOHANG keeps the loop free to take commands.
    // Being continued is not reported.
    pid_t changed = ::waitpid(job, &status, WNOHANG | WUNTRACED);
    if (changed == job) {
      // The raw status goes as decimal text: an exit with code 3 is sent as "768" on Linux.
      Send(events, 'S', std::to_string(status));
      if (WIFEXITED(status) || WIFSIGNALED(status)) break;
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());  // a stopped job gives the terminal back
    }
    pollfd pfd{commands, POLLIN, 0};
    if (::poll(&pfd, 1, 10) == 1) {
      char command = 0;
      if (!ReadExactly(commands, &command, 1)) ::_exit(0);  // the test has gone
      // The terminal is handed over before SIGCONT, so that the job does not wake up in the
      // background. Any other byte continues it without the terminal.
      if (command == 'f') ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
    }
  }
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  // The shell has to be in the foreground by now: with SIGTTIN ignored, a read from the background
  // fails with EIO.
  Send(events, 'R', PendingInput(STDIN_FILENO));
  ::_exit(0);
}

}  // namespace

TerminalJob::TerminalJob(const std::string& directory, const std::vector<std::string>& arguments,
                         bool foreground) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
  // The job keeps the terminal as its standard streams, and nothing else.
  for (int fd : {master_, slave_}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  int to_shell[2];
  int from_shell[2];
  if (::pipe2(to_shell, O_CLOEXEC) != 0 || ::pipe2(from_shell, O_CLOEXEC) != 0) std::abort();
  shell_ = ::fork();
  if (shell_ == 0) {
    ::close(master_);
    ::close(to_shell[1]);
    ::close(from_shell[0]);
    RunShell(slave_, to_shell[0], from_shell[1], directory, arguments, foreground);
  }
  ::close(to_shell[0]);
  ::close(from_shell[1]);
  // The far ends are closed in this process, so a read of events meets end of file once the shell
  // is gone.
  commands_ = to_shell[1];
  events_ = from_shell[0];
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  char kind = 0;
  std::string data;
  if (!Event(kind, data, 10) || kind != 'P') std::abort();
  job_ = static_cast<pid_t>(std::atoi(data.c_str()));
}

TerminalJob::~TerminalJob() {
  // job_ is -1 once WaitForJob has seen the end, so no signal goes to a group number that may be
  // in use again. The negative number reaches the whole group.
  if (job_ > 0) ::kill(-job_, SIGKILL);
  ::close(commands_);
  ::close(events_);
  if (shell_ > 0) {
    ::kill(shell_, SIGKILL);
    ::waitpid(shell_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
}

bool TerminalJob::Event(char& kind, std::string& data, double seconds) {
  pollfd pfd{events_, POLLIN, 0};
  const auto give_up = After(seconds);
  while (Clock::now() < give_up) {
    // The job's screen output is taken as it comes, so that it never blocks.
    WaitForScreen("\x01never shown", 0);
    // A shell that has gone also makes poll return 1; ReadExactly then meets end of file and the
    // result is false. The time limit covers the wait for an event, not the reading of one already
    // begun.
    if (::poll(&pfd, 1, 10) != 1) continue;
    uint32_t size = 0;
    if (!ReadExactly(events_, &kind, 1) ||
        !ReadExactly(events_, reinterpret_cast<char*>(&size), sizeof size)) {
      return false;
    }
    data.assign(size, '\0');
    return ReadExactly(events_, data.data(), size);
  }
  return false;
}

bool TerminalJob::WaitForScreen(const std::string& text, double seconds) {
  const auto give_up = After(seconds);
  for (;;) {
    char buffer[4096];
    ssize_t n = 0;
    // The master does not block, so the loop ends when nothing more is there for now.
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        // The terminal turns "\n" into "\r\n"; without the "\r" a test can search for plain lines.
        if (buffer[i] != '\r') screen_ += buffer[i];
      }
    }
    // screen_ keeps everything since the start, so text shown earlier matches at once. The time is
    // checked after the search, so a limit of 0 still reads and looks once.
    if (screen_.find(text) != std::string::npos) return true;
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TerminalJob::Type(const std::string& bytes) {
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
}

tcflag_t TerminalJob::LocalModes() const {
  termios mode{};
  if (::tcgetattr(slave_, &mode) != 0) std::abort();
  return mode.c_lflag;
}

bool TerminalJob::WaitForModes(tcflag_t mask, tcflag_t wanted, double seconds) const {
  const auto give_up = After(seconds);
  // With a mask of ICANON | ECHO and 0 wanted, this waits until both are off. A wanted bit outside
  // the mask can never match.
  while ((LocalModes() & mask) != wanted) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int TerminalJob::WaitForJob(double seconds) {
  char kind = 0;
  std::string data;
  // An event of another kind is used up here and also gives -1.
  if (!Event(kind, data, seconds) || kind != 'S') return -1;
  int status = std::atoi(data.c_str());
  if (WIFEXITED(status) || WIFSIGNALED(status)) job_ = -1;
  return status;
}

void TerminalJob::Continue(bool foreground) {
  const char command = foreground ? 'f' : 'b';
  if (::write(commands_, &command, 1) != 1) std::abort();
}

std::string TerminalJob::LeftOnTerminal(double seconds) {
  char kind = 0;
  std::string data;
  // The shell sends 'R' after the status of the job's end, so that status has to be taken with
  // WaitForJob first.
  if (!Event(kind, data, seconds) || kind != 'R') return "<nothing reported>";
  return data;
}
