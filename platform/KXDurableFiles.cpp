/*
 * Wraps the write, sync and rename calls that make a file durable, returning 0 or an errno value.
 * Syncs and renames are first told to one process-wide observer; writes are not.
 */
#include "platform/KXDurableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

std::function<void(const kx::FileStep&)>& observer() {
  static std::function<void(const kx::FileStep&)> told;
  return told;
}

void tell(kx::FileStep::Kind kind, const std::string& name, const std::string& to = {}) {
  // Calling an empty std::function throws, so the test is needed whenever no observer is set.
  if (observer()) observer()(kx::FileStep{kind, name, to});
}

}  // namespace

namespace kx {

// If 10 bytes are asked for and 4 are taken, the pointer moves on by 4 and the loop tries the
// remaining 6. A count of 0 returns 0 without a write.
int writeAll(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this a write that takes nothing would loop forever.
    if (n == 0) return EIO;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int syncFile(int fd, const std::string& name) {
  tell(FileStep::Sync, name);
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int syncFileSystemOf(int fd, const std::string& name) {
  tell(FileStep::SyncFileSystem, name);
  while (::syncfs(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int renameFile(const std::string& from, const std::string& to) {
  tell(FileStep::Rename, from, to);
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int syncFolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  // The name a/b/c gives a/b, /c gives the root, and a bare c gives the current folder.
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : name.substr(0, slash);
  tell(FileStep::SyncFolder, folder);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) error = errno;
    break;
  }
  ::close(fd);
  return error;
}

void observeFileSteps(std::function<void(const FileStep&)> observer_) {
  observer() = std::move(observer_);
}

}  // namespace kx
