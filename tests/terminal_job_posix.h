// The built program run as an interactive shell runs a job: on a terminal of
// its own (a pseudo-terminal), in a process group of its own, in the
// terminal's foreground or in its background. A small shell process stands
// between the test and the job, as a real shell does, so that job control
// works: it hands the terminal to the job, takes it back when the job stops,
// and continues the job when the test says so.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

class TerminalJob {
 public:
  TerminalJob(const std::string& directory, const std::vector<std::string>& arguments,
              bool foreground);
  ~TerminalJob();
  TerminalJob(const TerminalJob&) = delete;
  TerminalJob& operator=(const TerminalJob&) = delete;

  pid_t pid() const { return job_; }

  // Waits until the terminal has shown `text` (line ends as "\n"); false
  // after `seconds`.
  bool WaitForScreen(const std::string& text, double seconds);
  // Types bytes at the terminal's keyboard.
  void Type(const std::string& bytes);
  // The terminal's local modes (ICANON, ECHO, ...) as they are now.
  tcflag_t LocalModes() const;
  // Waits until the local modes, masked, are `wanted`; false after `seconds`.
  bool WaitForModes(tcflag_t mask, tcflag_t wanted, double seconds) const;
  // Waits until the job stops or ends: its status as waitpid gives it; -1
  // after `seconds`.
  int WaitForJob(double seconds);
  // Continues the job (stopped or not) with the terminal's foreground given
  // to it, or in the background.
  void Continue(bool foreground);
  // After the job has ended: what the shell then reads from the terminal,
  // that is, what the job left of the typed input.
  std::string LeftOnTerminal(double seconds);

 private:
  bool Event(char& kind, std::string& data, double seconds);

  int master_ = -1;
  int slave_ = -1;
  int commands_ = -1;  // to the shell
  int events_ = -1;    // from the shell
  pid_t shell_ = -1;
  pid_t job_ = -1;
  std::string screen_;
};
