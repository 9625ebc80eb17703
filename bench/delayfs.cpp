// delayfs: a read-only view of a folder in which every lookup, stat, open and
// read of a file answers only after a fixed delay, as on a file share across a
// network, where each of those is a round trip. The kernel keeps nothing
// (names, attributes and file data are asked for every time), so each call
// a program makes on a file costs the delay once more.
//
//   delayfs [--delay-us N] SOURCE MOUNTPOINT     (stays in the foreground;
//                                                 fusermount3 -u MOUNTPOINT ends it)
//
// At the end it prints how many calls of each kind it answered.
//
// The file server of a share is another machine: its work costs the
// program's machine nothing but the wait. So that the stand-in costs as
// little of the processors it shares with the program under test, each call
// is answered at once from the folder (a lookup, a stat, an open, a read of
// the page cache) and its reply held back in a queue until its time has
// come; one thread sends the replies that are due, many at a wake-up. A
// thread sleeping through each call's delay cost four switches of thread a
// call on top of the program's own, which on a two-processor virtual
// machine took as much processor time as the program's side of the call.

#define FUSE_USE_VERSION 312

#include <fuse3/fuse_lowlevel.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Replies held back until their time. Every call waits the same delay, so
// the replies fall due in the order they were queued: a queue, not a heap.
class TReplies {
public:
  explicit TReplies(std::chrono::microseconds delay) : delay_(delay), sender_([this] { Send(); }) {}
  ~TReplies() { Stop(); }

  // Sends reply once the delay has passed since now.
  void After(std::function<void()> reply) {
    {
      const std::lock_guard lock(mutex_);
      due_.push_back({TClock::now() + delay_, std::move(reply)});
    }
    queued_.notify_one();
  }

  // Sends what is still queued, each at its time, and ends the sending thread.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    queued_.notify_one();
    sender_.join();
  }

private:
  struct TDue {
    TClock::time_point at;
    std::function<void()> reply;
  };

  void Send() {
    std::vector<std::function<void()>> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      queued_.wait(lock, [this] { return stopping_ || !due_.empty(); });
      if (due_.empty()) return;
      const TClock::time_point at = due_.front().at;
      lock.unlock();
      std::this_thread::sleep_until(at);
      lock.lock();
      // Everything due by now goes in this wake-up.
      const TClock::time_point now = TClock::now();
      while (!due_.empty() && due_.front().at <= now) {
        batch.push_back(std::move(due_.front().reply));
        due_.pop_front();
      }
      lock.unlock();
      for (std::function<void()>& reply : batch) reply();
      batch.clear();
      lock.lock();
    }
  }

  const std::chrono::microseconds delay_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<TDue> due_;
  bool stopping_ = false;
  std::thread sender_;  // last: starts once the rest is ready
};

// The names the kernel has looked up, by the node number given to each; a
// name keeps its number for the life of the mount (the forgets are not
// needed for a benchmark's few hundred files). Used by the thread that
// takes the calls only.
class TNodes {
public:
  explicit TNodes(std::string root) {
    paths_.push_back("");  // no node 0
    paths_.push_back(std::move(root));
  }

  std::string Path(fuse_ino_t node) const { return node < paths_.size() ? paths_[node] : std::string(); }
  fuse_ino_t Node(const std::string& path) {
    const auto [found, added] = numbers_.try_emplace(path, paths_.size());
    if (added) paths_.push_back(path);
    return found->second;
  }

private:
  std::vector<std::string> paths_;  // by node number; 1 is the source folder (FUSE_ROOT_ID)
  std::unordered_map<std::string, fuse_ino_t> numbers_;
};

// The calls are taken on one thread (fuse_session_loop), which alone reads
// and counts what follows; the replies' thread only sends.
struct TDelayFs {
  std::chrono::microseconds delay{2000};
  std::unique_ptr<TNodes> nodes;
  std::unique_ptr<TReplies> replies;
  long stats = 0, opens = 0, reads = 0, folderReads = 0;
};

TDelayFs& Fs(fuse_req_t request) { return *static_cast<TDelayFs*>(fuse_req_userdata(request)); }

// A folder's entries, read whole when it is opened.
struct TFolder {
  struct TEntry {
    std::string name;
    struct stat info;
  };
  std::vector<TEntry> entries;
};

void ReplyError(fuse_req_t request, int error) {
  Fs(request).replies->After([request, error] { fuse_reply_err(request, error); });
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  TDelayFs& fs = Fs(request);
  ++fs.stats;
  const std::string path = fs.nodes->Path(parent) + "/" + name;
  fuse_entry_param entry{};
  if (::lstat(path.c_str(), &entry.attr) == -1) return ReplyError(request, errno);
  entry.ino = fs.nodes->Node(path);
  entry.attr.st_ino = entry.ino;
  entry.attr_timeout = 0;   // every stat asked afresh
  entry.entry_timeout = 0;  // every name looked up afresh, a missing one too
  fs.replies->After([request, entry] { fuse_reply_entry(request, &entry); });
}

void Forget(fuse_req_t request, fuse_ino_t, std::uint64_t) { fuse_reply_none(request); }

void GetAttr(fuse_req_t request, fuse_ino_t node, fuse_file_info* file) {
  TDelayFs& fs = Fs(request);
  ++fs.stats;
  struct stat info {};
  const int result = file != nullptr ? ::fstat(static_cast<int>(file->fh), &info)
                                     : ::lstat(fs.nodes->Path(node).c_str(), &info);
  if (result == -1) return ReplyError(request, errno);
  info.st_ino = node;
  fs.replies->After([request, info] { fuse_reply_attr(request, &info, 0); });
}

void Open(fuse_req_t request, fuse_ino_t node, fuse_file_info* file) {
  TDelayFs& fs = Fs(request);
  ++fs.opens;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return ReplyError(request, EROFS);
  const int handle = ::open(fs.nodes->Path(node).c_str(), file->flags);
  if (handle == -1) return ReplyError(request, errno);
  fuse_file_info opened = *file;
  opened.fh = static_cast<std::uint64_t>(handle);
  opened.direct_io = 1;  // every read reaches here, none from the page cache
  fs.replies->After([request, opened] {
    // A request interrupted meanwhile takes no file: its handle is closed.
    if (fuse_reply_open(request, &opened) != 0) ::close(static_cast<int>(opened.fh));
  });
}

void Read(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* file) {
  TDelayFs& fs = Fs(request);
  ++fs.reads;
  // Not cleared first: the read fills what is replied.
  std::shared_ptr<char[]> data = std::make_shared_for_overwrite<char[]>(size);
  const ssize_t count = ::pread(static_cast<int>(file->fh), data.get(), size, offset);
  if (count == -1) return ReplyError(request, errno);
  fs.replies->After([request, data, count] { fuse_reply_buf(request, data.get(), static_cast<std::size_t>(count)); });
}

void Release(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  fuse_reply_err(request, 0);
}

void OpenDir(fuse_req_t request, fuse_ino_t node, fuse_file_info* file) {
  TDelayFs& fs = Fs(request);
  const std::string path = fs.nodes->Path(node);
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return (void)fuse_reply_err(request, errno);
  auto listing = std::make_unique<TFolder>();
  while (const dirent* entry = ::readdir(folder)) {
    TFolder::TEntry& kept = listing->entries.emplace_back();
    kept.name = entry->d_name;
    kept.info = {};
    kept.info.st_ino = entry->d_ino;
    kept.info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
  }
  ::closedir(folder);
  file->fh = reinterpret_cast<std::uint64_t>(listing.release());
  if (fuse_reply_open(request, file) != 0) delete reinterpret_cast<TFolder*>(file->fh);
}

// The listing comes in one round trip (its first part); the rest of a long
// one follows at once, as the share's client would have it.
void ReadDir(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* file) {
  TDelayFs& fs = Fs(request);
  const TFolder& listing = *reinterpret_cast<const TFolder*>(file->fh);
  auto buffer = std::make_shared<std::vector<char>>(size);
  std::size_t used = 0;
  for (std::size_t index = static_cast<std::size_t>(offset); index < listing.entries.size(); ++index) {
    const TFolder::TEntry& entry = listing.entries[index];
    const std::size_t wanted = fuse_add_direntry(request, buffer->data() + used, size - used, entry.name.c_str(),
                                                 &entry.info, static_cast<off_t>(index + 1));
    if (wanted > size - used) break;
    used += wanted;
  }
  buffer->resize(used);
  if (offset != 0) return (void)fuse_reply_buf(request, buffer->data(), buffer->size());
  ++fs.folderReads;
  fs.replies->After([request, buffer] { fuse_reply_buf(request, buffer->data(), buffer->size()); });
}

void ReleaseDir(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
  delete reinterpret_cast<TFolder*>(file->fh);
  fuse_reply_err(request, 0);
}

int Usage() {
  std::fprintf(stderr, "usage: delayfs [--delay-us N] SOURCE MOUNTPOINT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  static TDelayFs fs;
  int argument = 1;
  if (argc > argument + 1 && std::strcmp(argv[argument], "--delay-us") == 0) {
    char* end = nullptr;
    const long delay = std::strtol(argv[argument + 1], &end, 10);
    if (*end != '\0' || delay < 0) return Usage();
    fs.delay = std::chrono::microseconds(delay);
    argument += 2;
  }
  if (argc != argument + 2) return Usage();
  char* source = ::realpath(argv[argument], nullptr);
  if (source == nullptr) {
    std::perror(argv[argument]);
    return 1;
  }
  fs.nodes = std::make_unique<TNodes>(source);
  std::free(source);
  fs.replies = std::make_unique<TReplies>(fs.delay);

  fuse_lowlevel_ops operations{};
  operations.lookup = Lookup;
  operations.forget = Forget;
  operations.getattr = GetAttr;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  char options[] = "ro,fsname=delayfs";
  char* fuseArguments[] = {argv[0], const_cast<char*>("-o"), options, nullptr};
  fuse_args arguments = FUSE_ARGS_INIT(3, fuseArguments);
  fuse_session* session = fuse_session_new(&arguments, &operations, sizeof operations, &fs);
  if (session == nullptr) return 1;
  int status = 1;
  if (fuse_session_mount(session, argv[argument + 1]) == 0) {
    fuse_set_signal_handlers(session);
    // One thread takes the calls: none of them waits, the replies' thread does.
    status = fuse_session_loop(session);
    fs.replies->Stop();
    fuse_remove_signal_handlers(session);
    fuse_session_unmount(session);
  }
  fuse_session_destroy(session);
  std::fprintf(stderr, "delayfs: %ld stats and lookups, %ld opens, %ld reads, %ld folder reads, %ld us each\n",
               fs.stats, fs.opens, fs.reads, fs.folderReads,
               static_cast<long>(fs.delay.count()));
  return status;
}
