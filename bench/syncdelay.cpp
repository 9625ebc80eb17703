// A disk of a known latency for the update benchmark (scripts/bench update
// --sync-us N): preloaded into bench_update, it makes every synchronous write
// (a write to a file opened with O_DSYNC or O_SYNC, as the engine opens a
// database with forced writes) and every fsync or fdatasync wait N
// microseconds, asleep, as a thread waits for a disk's flush. With the
// database on a memory file system that then is the whole cost of the
// disk: the same on every round, where a real disk's flushes vary by half
// from one minute to the next. The wait is given by DZ_SYNC_US. With
// DZ_SYNC_SPIN=1 the thread waits busy instead: no wake-up, whose delay
// varies on a virtual machine, is added to the wait, but the processor is
// not free for other threads meanwhile.

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

long SyncNanos() {
  static const long nanos = [] {
    const char* text = std::getenv("DZ_SYNC_US");
    return text != nullptr ? std::strtol(text, nullptr, 10) * 1000 : 0L;
  }();
  return nanos;
}

bool Spin() {
  static const bool spin = [] {
    const char* text = std::getenv("DZ_SYNC_SPIN");
    return text != nullptr && text[0] == '1';
  }();
  return spin;
}

long Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

// The wait of a flush, asleep (or, with DZ_SYNC_SPIN=1, busy on the
// processor, so that no wake-up adds to it); errno as it was.
void Flush() {
  const long nanos = SyncNanos();
  if (nanos <= 0) return;
  const int saved = errno;
  if (Spin()) {
    const long end = Now() + nanos;
    while (Now() < end) {
    }
  } else {
    timespec wait{nanos / 1000000000L, nanos % 1000000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
    }
  }
  errno = saved;
}

bool Synchronous(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & (O_DSYNC | O_SYNC)) != 0;
}

// After a write of written bytes to fd: a synchronous one waits as a flush.
ssize_t AfterWrite(int fd, ssize_t written) {
  if (written > 0 && Synchronous(fd)) Flush();
  return written;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A sleep overshoots by the thread's timer slack (50 µs by default): this
// process's threads wait what they are told.
[[gnu::constructor]] void TightSleeps() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace

extern "C" {

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return AfterWrite(fd, next(fd, buffer, count, offset));
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return AfterWrite(fd, next(fd, buffer, count, offset));
}

ssize_t pwritev(int fd, const iovec* vectors, int count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev");
  return AfterWrite(fd, next(fd, vectors, count, offset));
}

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  const int result = next(fd);
  Flush();
  return result;
}

int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  const int result = next(fd);
  Flush();
  return result;
}

}  // extern "C"
