#include "stream_write.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace {

// A write to a pipe ends only once all of it is in the pipe's buffer (4096
// bytes, as a pipe is usually made): a piece of a quarter of that goes out as
// soon as a reader has taken as much, so that a slow reader is seen to read.
constexpr size_t kPiece = 1024;
constexpr ULONGLONG kPatienceMilliseconds = ULONGLONG{kStreamPatienceSeconds} * 1000;
// How long a cancelled write is given to come back before it is left.
constexpr ULONGLONG kCancelMilliseconds = 1000;
constexpr DWORD kLook = 50;  // between looks at a write's progress

// Writes `data` to `handle` piece by piece, counting each in `progress`,
// until all is written, the write fails, or `stop` is set.
bool WritePieces(HANDLE handle, std::string_view data, std::atomic<uint64_t>& progress,
                 const std::atomic<bool>& stop, DWORD& error) {
  while (!data.empty()) {
    if (stop.load()) {
      error = ERROR_OPERATION_ABORTED;
      return false;
    }
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min(data.size(), kPiece));
    if (!::WriteFile(handle, data.data(), want, &put, nullptr)) {
      error = ::GetLastError();
      return false;
    }
    if (put == 0) {
      error = ERROR_DISK_FULL;  // as a disk that takes nothing
      return false;
    }
    data.remove_prefix(put);
    progress.fetch_add(put);
  }
  return true;
}

struct Job {
  HANDLE handle = nullptr;
  std::string data;
  std::atomic<uint64_t> progress{0};
  std::atomic<bool> stop{false};
  DWORD error = 0;
  bool written = false;
};

DWORD WINAPI WriteJob(void* argument) {
  Job& job = *static_cast<Job*>(argument);
  job.written = WritePieces(job.handle, job.data, job.progress, job.stop, job.error);
  return 0;
}

// Cancels the write `thread` is waiting in, again and again, as the write may
// begin just after a try; true once the thread has ended.
bool CancelUntilEnded(HANDLE thread) {
  const ULONGLONG until = ::GetTickCount64() + kCancelMilliseconds;
  do {
    ::CancelSynchronousIo(thread);
    if (::WaitForSingleObject(thread, kLook) == WAIT_OBJECT_0) return true;
  } while (::GetTickCount64() < until);
  return false;
}

// The thread that writes the standard streams where they are pipes, and what
// it has to write.
class Writer {
 public:
  void Add(HANDLE handle, std::string_view bytes) {
    ::AcquireSRWLockExclusive(&lock_);
    if (!GivenUp(handle)) {
      waiting_.push_back({handle, std::string(bytes)});
      if (thread_ == nullptr) Start();
      ::WakeAllConditionVariable(&changed_);
    }
    ::ReleaseSRWLockExclusive(&lock_);
  }

  void Finish() {
    ::AcquireSRWLockExclusive(&lock_);
    uint64_t seen = progress_.load();
    ULONGLONG deadline = ::GetTickCount64() + kPatienceMilliseconds;
    while (thread_ != nullptr && (busy_ || !waiting_.empty())) {
      ::SleepConditionVariableSRW(&changed_, &lock_, kLook, 0);
      const ULONGLONG now = ::GetTickCount64();
      if (progress_.load() != seen) {
        seen = progress_.load();
        deadline = now + kPatienceMilliseconds;
        continue;
      }
      if (now < deadline || !busy_) continue;
      // The stream of the piece being written took nothing for that long.
      given_up_[given_up_count_ < 2 ? given_up_count_++ : 1] = current_;
      stop_.store(true);
      ::ReleaseSRWLockExclusive(&lock_);
      const bool back = WaitUntilIdle();
      ::AcquireSRWLockExclusive(&lock_);
      // A write the system could not cancel ends with the process.
      if (!back) break;
      seen = progress_.load();
      deadline = ::GetTickCount64() + kPatienceMilliseconds;
    }
    ::ReleaseSRWLockExclusive(&lock_);
  }

 private:
  struct Piece {
    HANDLE handle = nullptr;
    std::string bytes;
  };

  bool GivenUp(HANDLE handle) const {
    return std::find(given_up_, given_up_ + given_up_count_, handle) != given_up_ + given_up_count_;
  }

  void Start() {
    thread_ = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
    // Without a thread the text is written here, as it comes.
    if (thread_ == nullptr) {
      for (const Piece& piece : waiting_) {
        DWORD error = 0;
        const std::atomic<bool> never{false};
        WritePieces(piece.handle, piece.bytes, progress_, never, error);
      }
      waiting_.clear();
    }
  }

  // Cancels the stuck write and waits for the thread to leave it.
  bool WaitUntilIdle() {
    const ULONGLONG until = ::GetTickCount64() + kCancelMilliseconds;
    for (;;) {
      ::CancelSynchronousIo(thread_);
      ::AcquireSRWLockExclusive(&lock_);
      const bool idle = !busy_;
      ::ReleaseSRWLockExclusive(&lock_);
      if (idle) return true;
      if (::GetTickCount64() >= until) return false;
      ::Sleep(kLook);
    }
  }

  static DWORD WINAPI Run(void* argument) {
    static_cast<Writer*>(argument)->Loop();
    return 0;
  }

  void Loop() {
    ::AcquireSRWLockExclusive(&lock_);
    for (;;) {
      while (waiting_.empty()) ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      Piece piece = std::move(waiting_.front());
      waiting_.pop_front();
      if (GivenUp(piece.handle)) continue;
      busy_ = true;
      current_ = piece.handle;
      stop_.store(false);
      ::ReleaseSRWLockExclusive(&lock_);
      DWORD error = 0;
      // A stream that refuses the text (closed, its reader gone) loses it:
      // the log keeps the record of the run.
      WritePieces(piece.handle, piece.bytes, progress_, stop_, error);
      ::AcquireSRWLockExclusive(&lock_);
      busy_ = false;
      ::WakeAllConditionVariable(&changed_);
    }
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  HANDLE thread_ = nullptr;
  std::deque<Piece> waiting_;
  bool busy_ = false;
  HANDLE current_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> progress_{0};
  HANDLE given_up_[2] = {};
  int given_up_count_ = 0;
};

Writer& TheWriter() {
  // Never destroyed: the console writes what waits as the process ends, and
  // a write left stuck ends only with the process.
  static Writer& writer = *new Writer;
  return writer;
}

}  // namespace

bool IsPipe(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_PIPE; }

bool WriteWithPatience(HANDLE handle, std::string data, DWORD& error, bool& abandoned) {
  abandoned = false;
  // Owned by the thread's side too: a write left stuck keeps it for good.
  Job* job = new Job;
  job->handle = handle;
  job->data = std::move(data);
  HANDLE thread = ::CreateThread(nullptr, 0, WriteJob, job, 0, nullptr);
  if (thread == nullptr) {
    const std::atomic<bool> never{false};
    const bool written = WritePieces(handle, job->data, job->progress, never, error);
    delete job;
    return written;
  }
  uint64_t seen = 0;
  ULONGLONG deadline = ::GetTickCount64() + kPatienceMilliseconds;
  bool ended = false;
  bool stalled = false;
  while (!ended) {
    ended = ::WaitForSingleObject(thread, kLook) == WAIT_OBJECT_0;
    if (ended) break;
    const ULONGLONG now = ::GetTickCount64();
    if (job->progress.load() != seen) {
      seen = job->progress.load();
      deadline = now + kPatienceMilliseconds;
    } else if (now >= deadline) {
      stalled = true;
      job->stop.store(true);
      ended = CancelUntilEnded(thread);
      break;
    }
  }
  ::CloseHandle(thread);
  if (!ended) {
    // The thread still writes from the job: it is left, with the handle.
    abandoned = true;
    error = ERROR_TIMEOUT;
    return false;
  }
  const bool written = job->written;
  if (!written) error = stalled ? static_cast<DWORD>(ERROR_TIMEOUT) : job->error;
  delete job;
  return written;
}

void PipeStreams::Write(HANDLE handle, std::string_view bytes) {
  if (!bytes.empty()) TheWriter().Add(handle, bytes);
}

void PipeStreams::Finish() { TheWriter().Finish(); }

PipeStreams& ThePipeStreams() {
  static PipeStreams streams;
  return streams;
}
