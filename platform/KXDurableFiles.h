// What a file goes through to outlast a power loss: its bytes written
// whole, synced before it is renamed into place, and its folder synced
// after, so that the new name stands for the whole file. A test sees each
// sync and rename, in order, through an observer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kx {

// Writes all `count` bytes, taking short writes and interruptions: 0, or
// the errno of the failure (EIO for a write that took nothing).
int writeAll(int fd, const void* bytes, size_t count);

// fsync of the open file `fd` (written as `name`): 0 or errno.
int syncFile(int fd, const std::string& name);

// syncfs of the file system that holds the open file `fd` (written as
// `name`): every file written there is on disk. 0 or errno.
int syncFileSystemOf(int fd, const std::string& name);

// rename(2): 0 or errno.
int renameFile(const std::string& from, const std::string& to);

// fsync of the folder that holds `name` (its renames and new entries): 0
// or errno. A file system that cannot sync a folder (EINVAL) counts as
// done.
int syncFolderOf(const std::string& name);

struct FileStep {
  enum Kind { Sync, SyncFileSystem, Rename, SyncFolder } kind;
  std::string name;  // the file synced or renamed, the folder synced
  std::string to;    // a rename's new name
};
// Every step above is told to `observer` before it is made; an empty one
// stops that. For tests: the order of syncs and renames is what makes a
// file durable, and no test can cut the power.
void observeFileSteps(std::function<void(const FileStep&)> observer);

}  // namespace kx
