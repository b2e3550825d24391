// What the C++ runtime would otherwise bring into the program, which is
// built without exceptions: the throwing operator new, the helpers that
// containers call where they would throw, and the default terminate handler
// with its demangler and stdio. Each of these ends the run at once, as the
// originals end a run without exceptions, with one line on standard error.
// Linked into the static program only; the tests keep the library's own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include "stream_write.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  static constexpr char kProgram[] = "skyhaul: ";
  // Nothing more can be done where standard error is gone, nor waited for
  // where it takes nothing: the game's lock is still held. What waits to be
  // shown is not shown, as nothing may be allocated.
  const StreamKind kind = KindOf(STDERR_FILENO);
  (void)WriteWhatItTakes(STDERR_FILENO, kind, std::string_view(kProgram, sizeof kProgram - 1));
  (void)WriteWhatItTakes(STDERR_FILENO, kind, what);
  (void)WriteWhatItTakes(STDERR_FILENO, kind, "\n");
  std::abort();
}

void* Allocate(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) Fail("out of memory");
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

// The names libstdc++ calls; defined here, they keep its exception classes,
// message catalogues and unwinder out of the program.
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace std {
void __throw_bad_alloc() { Fail("out of memory"); }
void __throw_bad_array_new_length() { Fail("out of memory"); }
void __throw_length_error(const char* what) { Fail(what); }
void __throw_logic_error(const char* what) { Fail(what); }
void __throw_out_of_range(const char* what) { Fail(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Fail(what); }
void __throw_invalid_argument(const char* what) { Fail(what); }
}  // namespace std

// The guards of the statics made on first use. The program is
// single-threaded, so a guard only says whether its static is made (first
// byte) or being made (second byte); libstdc++'s own would bring its
// exception machinery and a 71 KB pool that it allocates as the program
// starts.
struct StaticGuard {
  uint8_t made;
  uint8_t making;
};
extern "C" int __cxa_guard_acquire(StaticGuard* guard) {
  if (guard->made != 0) return 0;
  if (guard->making != 0) Fail("a static is made again while it is being made");
  guard->making = 1;
  return 1;
}
extern "C" void __cxa_guard_release(StaticGuard* guard) {
  guard->making = 0;
  guard->made = 1;
}
extern "C" void __cxa_guard_abort(StaticGuard* guard) { guard->making = 0; }

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() { Fail("terminate called"); }
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier)
