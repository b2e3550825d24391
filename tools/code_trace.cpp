// The functions a run of a program calls, in the order first called:
//   code_trace FUNCTIONS OUTPUT PROGRAM [ARGUMENTS]
// FUNCTIONS lists the program's functions, one a line, as `nm` prints them
// ("ADDRESS TYPE NAME"); PROGRAM is run under ptrace with a breakpoint at the
// first instruction of each, and every function it enters is written to
// OUTPUT once, by all its names, one a line. Exits with the program's exit
// code, or 2 when it could not trace it (3 where the machine refuses ptrace). It sees the code this
// machine runs: the string functions the C library picks for this processor, and the calls that a
// simulator's machine would not make. For a program that is not position-independent (its addresses
// are those of the file) on x86-64.
#include <elf.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !defined(__x86_64__)
#error "code_trace sets x86-64 breakpoints"
#endif

namespace {

constexpr long kBreakpoint = 0xCC;  // int3

struct Function {
  std::vector<std::string> names;
  long original = 0;  // the word the breakpoint's byte was written into
  bool patched = false;
};

// ptrace with its address and data as the numbers they are here.
long Trace(__ptrace_request request, pid_t child, uintptr_t address, uintptr_t data) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes both as pointers
  return ::ptrace(request, child, reinterpret_cast<void*>(address), reinterpret_cast<void*>(data));
}

bool Registers(pid_t child, user_regs_struct& registers, int request) {
  iovec vector{&registers, sizeof registers};
  return ::ptrace(static_cast<__ptrace_request>(request), child,
                  reinterpret_cast<void*>(NT_PRSTATUS), &vector) == 0;
}

bool Patch(pid_t child, uint64_t address, Function& function) {
  errno = 0;
  const long word = Trace(PTRACE_PEEKTEXT, child, address, 0);
  if (errno != 0) return false;
  function.original = word;
  const long patched = (word & ~0xFFL) | kBreakpoint;
  if (Trace(PTRACE_POKETEXT, child, address, static_cast<uintptr_t>(patched)) != 0) return false;
  function.patched = true;
  return true;
}

// Puts the first byte back, leaving the bytes after it as they are now (they
// may hold the breakpoints of functions that follow closely).
bool Unpatch(pid_t child, uint64_t address, const Function& function) {
  errno = 0;
  const long word = Trace(PTRACE_PEEKTEXT, child, address, 0);
  if (errno != 0) return false;
  const long restored = (word & ~0xFFL) | (function.original & 0xFFL);
  return Trace(PTRACE_POKETEXT, child, address, static_cast<uintptr_t>(restored)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FUNCTIONS OUTPUT PROGRAM [ARGUMENTS]\n", argv[0]);
    return 2;
  }
  std::map<uint64_t, Function> functions;
  std::ifstream list(argv[1]);
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string address;
    std::string type;
    std::string name;
    if (fields >> address >> type >> name) {
      functions[std::stoull(address, nullptr, 16)].names.push_back(name);
    }
  }
  if (functions.empty()) {
    std::fprintf(stderr, "code_trace: no functions in %s\n", argv[1]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "code_trace: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  const pid_t child = ::fork();
  constexpr int kRefused = 125;
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kRefused);
    ::execv(argv[3], argv + 3);
    ::_exit(127);
  }
  int status = 0;
  // The first stop is at the exec, before the program's first instruction.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 2;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kRefused) {
    std::fprintf(stderr, "code_trace: this machine refuses ptrace\n");
    return 3;
  }
  if (!WIFSTOPPED(status)) return 2;
  for (auto& [address, function] : functions) {
    if (!Patch(child, address, function)) {
      std::fprintf(stderr, "code_trace: cannot set a breakpoint at %llx (%s)\n",
                   static_cast<unsigned long long>(address), function.names.front().c_str());
      ::kill(child, SIGKILL);
      return 2;
    }
  }
  int pass = 0;
  for (;;) {
    if (Trace(PTRACE_CONT, child, 0, static_cast<uintptr_t>(pass)) != 0) return 2;
    if (::waitpid(child, &status, 0) != child) return 2;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    pass = WSTOPSIG(status);
    if (pass != SIGTRAP) continue;
    user_regs_struct registers{};
    if (!Registers(child, registers, PTRACE_GETREGSET)) return 2;
    const auto hit = functions.find(registers.rip - 1);
    if (hit == functions.end() || !hit->second.patched) continue;  // the program's own trap
    pass = 0;
    for (const std::string& name : hit->second.names) std::fprintf(out, "%s\n", name.c_str());
    hit->second.patched = false;
    registers.rip -= 1;
    if (!Unpatch(child, hit->first, hit->second) ||
        !Registers(child, registers, PTRACE_SETREGSET)) {
      return 2;
    }
  }
  if (std::fclose(out) != 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
