// The whole resolution on games made from arbitrary bytes.
#include <cstdio>
#include <cstdlib>

#include "platform/fake_platform.h"
#include "tests/fuzz/fuzz_game.h"

namespace {

// No file is opened in memory; an internal failure, which would save the
// ship file, shows as a crash.
class NoFiles final : public FileSystem {
 public:
  FileHandle OpenExisting(std::string_view) override { Fail(); }
  FileHandle CreateText(std::string_view, std::string_view) override { Fail(); }
  bool Seek(FileHandle, uint64_t) override { Fail(); }
  int64_t Read(FileHandle, std::span<uint8_t>) override { Fail(); }
  int64_t Write(FileHandle, std::span<const uint8_t>) override { Fail(); }
  bool Sync(FileHandle) override { Fail(); }
  bool Close(FileHandle) override { Fail(); }
  FileHandle CreateReplacement(FileHandle) override { Fail(); }
  bool CommitReplacement(FileHandle, FileHandle) override { Fail(); }
  void DiscardReplacement(FileHandle) override { Fail(); }

 private:
  [[noreturn]] static void Fail() {
    std::fputs("an internal consistency failure was raised\n", stderr);
    std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakePlatform platform;
  static NoFiles no_files;
  static RunState state;
  state = RunState{};
  state.platform = platform.Services();
  state.platform.files = &no_files;
  platform.keyboard.closed = true;
  platform.console.output.clear();  // the log's memory sink

  DecodeFuzzGame({data, size}, state);
  std::string failure = ResolveAndCheck(state);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
